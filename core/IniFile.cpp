/*
 * Keeps an INI file as its list of lines, each with its own line ending, so saving writes
 * unchanged lines, comments and endings back as they were read. Each lookup scans the lines afresh
 * with case-insensitive names: the first matching header gives the section, which runs to the next
 * header, and the first matching key in it wins. Text is decoded from CP1252 once, in the
 * constructor or in fromBytes. Writes edit, insert or remove lines and set modified_, and save
 * encodes the whole text back.
 */
#include "core/IniFile.h"

#include "core/AtomicFile.h"
#include "core/Cp1252.h"
#include "core/FileError.h"
#include "core/Rutas.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace zel {

namespace {

// "[name]" → name; empty when the line is no section header.
bool sectionHeader(const QString& line, QString* name)
{
    const QString trimmed = trimBlanks(line);
    if (!trimmed.startsWith(u'['))
        return false;
    // A missing "]" takes the rest of the line, so "[Main" names Main; any text after "]" is
    // ignored.
    const qsizetype close = trimmed.indexOf(u']');
    *name = trimBlanks(trimmed.mid(1, close < 0 ? -1 : close - 1));
    return true;
}

// "key=value" → key and raw value; false for comments and lines without "=".
bool keyLine(const QString& line, QString* key, QString* value)
{
    const QString trimmed = trimBlanks(line);
    if (trimmed.isEmpty() || trimmed.startsWith(u';'))
        return false;
    const qsizetype equals = trimmed.indexOf(u'=');
    if (equals < 0)
        return false;
    *key = trimBlanks(trimmed.left(equals));
    if (value)
        *value = trimBlanks(trimmed.mid(equals + 1));
    return true;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString unquoted(const QString& value)
{
    // Only a pair of the same quote is removed, so a value opened by a single quote and closed by
    // a double quote stays as written.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

QString singleLine(QString text)
{
    // Line breaks become blanks so a value can never spill into extra lines.
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

IniFile::IniFile(const QString& path) : path_(path)
{
    QFile file(path_);
    // A missing file is no error: the object is left with no lines and without setting existed_.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // errno is read right after the failing call, before building the message can change it.
        const int code = errno;
        throw FileError(QStringLiteral("Cannot open the file \"%1\": %2").arg(path_, file.errorString()), path_, code);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        const int code = errno;
        throw FileError(QStringLiteral("Cannot read the file \"%1\": %2").arg(path_, file.errorString()), path_, code);
    }
    existed_ = true;
    parse(bytes);
}

IniFile IniFile::fromBytes(const QByteArray& bytes, const QString& path)
{
    IniFile ini;
    ini.path_ = path;
    ini.parse(bytes);
    return ini;
}

void IniFile::parse(const QByteArray& bytes)
{
    const QString text = fromCp1252(bytes);
    bool newlineSeen = false;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        qsizetype next = end;
        if (next < text.size()) {
            // CR LF counts as one ending, a lone CR or LF as one each: "a\r\nb\nc" gives "a"
            // ending in CR LF, "b" in LF and "c" with no ending.
            next += (text[next] == u'\r' && next + 1 < text.size() && text[next + 1] == u'\n') ? 2 : 1;
        }
        Line line{text.mid(start, end - start), text.mid(end, next - end)};
        if (!newlineSeen && !line.ending.isEmpty()) {
            // The first ending found is used for inserted lines; a text without any ending leaves
            // newline_ as it was.
            newline_ = line.ending;
            newlineSeen = true;
        }
        lines_.append(line);
        start = next;
    }
}

qsizetype IniFile::findSection(const QString& section) const
{
    QString name;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        if (sectionHeader(lines_[i].text, &name) && sameName(name, section))
            return i;
    }
    return -1;
}

qsizetype IniFile::sectionEnd(qsizetype header) const
{
    QString name;
    qsizetype i = header + 1;
    while (i < lines_.size() && !sectionHeader(lines_[i].text, &name))
        ++i;
    return i;
}

qsizetype IniFile::findKey(qsizetype header, const QString& key) const
{
    const qsizetype end = sectionEnd(header);
    QString name;
    for (qsizetype i = header + 1; i < end; ++i) {
        if (keyLine(lines_[i].text, &name, nullptr) && sameName(name, key))
            return i;
    }
    return -1;
}

bool IniFile::sectionExists(const QString& section) const
{
    return findSection(section) >= 0;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    const qsizetype header = findSection(section);
    return header >= 0 && findKey(header, key) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList names;
    QString name;
    for (const Line& line : lines_) {
        // Duplicate headers are listed once, with the first spelling; lookups also use only the
        // first of them.
        if (sectionHeader(line.text, &name)
            && std::none_of(names.begin(), names.end(), [&](const QString& n) { return sameName(n, name); }))
            names.append(name);
    }
    return names;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList names;
    const qsizetype header = findSection(section);
    if (header < 0)
        return names;
    QString name;
    for (qsizetype i = header + 1, end = sectionEnd(header); i < end; ++i) {
        if (keyLine(lines_[i].text, &name, nullptr)
            && std::none_of(names.begin(), names.end(), [&](const QString& n) { return sameName(n, name); }))
            names.append(name);
    }
    return names;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const qsizetype header = findSection(section);
    const qsizetype line = header < 0 ? -1 : findKey(header, key);
    if (line < 0)
        return defaultValue;
    QString name, value;
    keyLine(lines_[line].text, &name, &value);
    // The value is trimmed before unquoting, so quotes keep inner blanks: Name = " a " gives " a
    // ".
    return unquoted(value);
}

int IniFile::parseInteger(const QString& text, bool* ok)
{
    QString digits = trimBlanks(text);
    bool negative = false;
    if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
        negative = digits.startsWith(u'-');
        digits.remove(0, 1);
    }
    int base = 10;
    if (digits.startsWith(u'$')) {
        base = 16;
        digits.remove(0, 1);
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits.remove(0, 2);
    }
    bool valid = !digits.isEmpty();
    qint64 value = 0;
    for (QChar c : digits) {
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - u'0'
                          : (base == 16 && c.toLower() >= u'a' && c.toLower() <= u'f') ? c.toLower().unicode() - u'a' + 10
                                                                                       : -1;
        // Stopping once past 32 bits keeps value from overflowing qint64 on long digit runs;
        // digits outside ASCII are rejected.
        if (digit < 0 || value > 0xFFFFFFFFLL) {
            valid = false;
            break;
        }
        value = value * base + digit;
    }
    // Hexadecimal texts may spell the whole 32-bit pattern, as "$FFFFFFFF" for -1.
    if (valid && base == 16 && !negative && value > 0x7FFFFFFFLL && value <= 0xFFFFFFFFLL)
        value -= 0x100000000LL;
    // The sign applies after the pattern step, so "-$FFFFFFFF" stays -4294967295 and fails the
    // range check, while "$80000000" gives -2147483648.
    if (negative)
        value = -value;
    valid = valid && value >= -0x80000000LL && value <= 0x7FFFFFFFLL;
    if (ok)
        *ok = valid;
    return valid ? int(value) : 0;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    bool ok = false;
    const int value = parseInteger(readString(section, key, QString()), &ok);
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // Any nonzero number is true; text that is no number, such as "yes", gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::insertLine(qsizetype index, const QString& text)
{
    // The line before the new one must end.
    if (index > 0 && lines_[index - 1].ending.isEmpty())
        lines_[index - 1].ending = newline_;
    // The new line ends with newline_, so a line appended at the end of the file also ends with
    // it.
    lines_.insert(index, Line{text, newline_});
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString line = key + u'=' + singleLine(value);
    const qsizetype header = findSection(section);
    const qsizetype existing = header < 0 ? -1 : findKey(header, key);
    // An identical line leaves the file unmodified; the comparison is exact, so "Port = 80" is
    // still rewritten as "Port=80".
    if (existing >= 0 && lines_[existing].text == line)
        return;
    modified_ = true;
    if (header < 0) {
        // A missing section is appended, with its key, after the file's last line.
        insertLine(lines_.size(), u'[' + section + u']');
        insertLine(lines_.size(), line);
        return;
    }
    if (existing >= 0) {
        // The line keeps its place and ending but takes the caller's spelling of the key.
        lines_[existing].text = line;
        return;
    }
    // After the section's last line that is not blank.
    qsizetype at = sectionEnd(header);
    // Blank lines that separate this section from the next stay after the new key.
    while (at > header + 1 && trimBlanks(lines_[at - 1].text).isEmpty())
        --at;
    insertLine(at, line);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    const qsizetype header = findSection(section);
    const qsizetype line = header < 0 ? -1 : findKey(header, key);
    if (line < 0)
        return;
    // Only the first matching key is removed; a duplicate further down the same section then
    // becomes the one that is read.
    lines_.removeAt(line);
    modified_ = true;
}

void IniFile::eraseSection(const QString& section)
{
    // Repeats because a section name can head several blocks; each pass removes one header and its
    // lines.
    for (qsizetype header = findSection(section); header >= 0; header = findSection(section)) {
        lines_.remove(header, sectionEnd(header) - header);
        modified_ = true;
    }
}

QByteArray IniFile::toBytes() const
{
    QString text;
    for (const Line& line : lines_)
        text += line.text + line.ending;
    return toCp1252(text);
}

void IniFile::save()
{
    writeFileAtomically(path_, toBytes());
    // The flags change only after writeFileAtomically returns, so if it throws they stay as they
    // were; save writes even when nothing has changed.
    existed_ = true;
    modified_ = false;
}

} // namespace zel
