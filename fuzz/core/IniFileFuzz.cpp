// Any bytes parse as an INI file; what is not written comes back byte for
// byte, and a written value reads back.
#include "core/IniFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    zel::IniFile ini = zel::IniFile::fromBytes(bytes);
    if (ini.toBytes() != bytes)
        std::abort();
    for (const QString& section : ini.sections()) {
        for (const QString& key : ini.keys(section)) {
            ini.readString(section, key, QString());
            ini.readInteger(section, key, 0);
        }
    }
    const QString section = QStringLiteral("Server Parameters");
    const QString key = QStringLiteral("Server Port");
    ini.writeInteger(section, key, 12013);
    const zel::IniFile again = zel::IniFile::fromBytes(ini.toBytes());
    if (again.readInteger(section, key, 0) != 12013)
        std::abort();
    return 0;
}
