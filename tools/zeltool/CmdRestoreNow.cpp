#include "tools/zeltool/Commands.h"
#include "tools/zeltool/Desatendido.h"
int runRestoreNow(const QStringList&) { return zel::tool::kOtroFallo; }
