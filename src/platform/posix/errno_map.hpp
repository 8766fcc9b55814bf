// errno to Windows-style OS code, shared by the POSIX platform sources.
#pragma once

namespace jq::platform {
int os_code_from_errno(int err);
}
