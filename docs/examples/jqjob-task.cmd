schtasks /Create /TN jqjob /SC DAILY /ST 02:30 /RU OFFICE\jqrun /RP * /TR "cmd /c pushd \\fileserver\jq && \"C:\Program Files\jqjob\jqjob.exe\" //NOALERT"
