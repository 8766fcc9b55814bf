Expand-Archive -Path .\jqjob-*-windows-x64.zip -DestinationPath 'C:\Program Files\jqjob'
