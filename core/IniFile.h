#pragma once
// An INI file with the semantics of the Windows private-profile functions:
// section and key names match without regard to case, the first of duplicate
// sections or keys wins, values are read trimmed and without surrounding
// quotes, and every line this class does not write is saved exactly as it was.
// The file is Windows-1252 text.
//
// Changes stay in memory until save(), which replaces the file in one step.

#include <QList>
#include <QString>
#include <QStringList>

namespace zel {

class IniFile {
public:
    // Reads the file; a missing file reads as empty. Throws FileError when the
    // file exists but cannot be read.
    explicit IniFile(const QString& path);
    // The file of path as if it held bytes (nothing is read).
    static IniFile fromBytes(const QByteArray& bytes, const QString& path = QString());

    const QString& path() const { return path_; }
    // True when the file existed when it was read.
    bool existed() const { return existed_; }
    bool isModified() const { return modified_; }

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, or hexadecimal with "$" or "0x"; defaultValue when missing or no
    // 32-bit integer.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // True for any non-zero integer.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Replaces the key's line, or adds it at the end of its section (adding the
    // section at the end of the file). Line breaks in value become blanks.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    // Written as "1" or "0".
    void writeBool(const QString& section, const QString& key, bool value);
    void deleteKey(const QString& section, const QString& key);
    void eraseSection(const QString& section);

    // Writes the file through a temporary file renamed over it (flushed to
    // disk). Throws FileError on failure; the old file is then left as it was.
    void save();

    // The text as save() would write it (Windows-1252 bytes).
    QByteArray toBytes() const;

    // Reads an integer as readInteger does; *ok tells whether text was one.
    static int parseInteger(const QString& text, bool* ok);

private:
    IniFile() = default;
    void parse(const QByteArray& bytes);

    struct Line {
        QString text;
        QString ending;  // "\r\n", "\n", "\r" or empty for a last line without one
    };

    // Index of the section's header line, or -1.
    qsizetype findSection(const QString& section) const;
    // End (exclusive) of the section whose header is at header.
    qsizetype sectionEnd(qsizetype header) const;
    qsizetype findKey(qsizetype header, const QString& key) const;
    void insertLine(qsizetype index, const QString& text);

    QString path_;
    QList<Line> lines_;
    QString newline_ = QStringLiteral("\r\n");
    bool existed_ = false;
    bool modified_ = false;
};

} // namespace zel
