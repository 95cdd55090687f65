#pragma once

#include <QString>

#include <optional>

namespace vd {

// The current user's registry: keys with named text values, kept in one INI
// file, <XDG config>/Vendrake/registry.ini. Every key is one section of the
// file, named by the key's full path ("SOFTWARE\Halvorsk\Vendrake\1.1"), and
// every value one line of it ("BDPath=/home/me/Vendrake.db").
//
// An instance opens one key at a time; every operation reads the file
// afresh, so values are never kept in memory between operations and a
// change made by another program is seen at once. A write reads the file,
// changes the one line and replaces the file atomically: when the write
// fails the file stays as it was, with every other value.
//
// Values are read whole from their line: "pass=abc;def" is "abc;def" and
// "pass=x, y" is "x, y" (QSettings would take the first for a comment and
// the second for a list). The file is written in the INI form of QSettings.
class Registry {
public:
    // The program's key and the key of the programs started at log-in.
    static const QString kProgramKey;
    static const QString kRunKey;

    // The current user's registry file.
    Registry();
    // Another registry file (tests).
    explicit Registry(const QString &file);

    // The file the registry lives in: the one set for testing, else
    // <XDG config>/Vendrake/registry.ini.
    static QString defaultFile();
    // Redirects every default-constructed Registry to this file; an empty
    // path goes back to the user's file.
    static void setFileForTesting(const QString &path);

    const QString &file() const { return m_file; }

    // Opens a key, creating it when missing and canCreate is set (the
    // creation is written at once). Returns false when the key is missing and
    // may not be created. Throws vd::Error when the file cannot be read, is
    // damaged, or the key cannot be created.
    bool openKey(const QString &key, bool canCreate);
    void closeKey() { m_key.clear(); }
    const QString &currentKey() const { return m_key; }

    bool keyExists(const QString &key) const;
    bool valueExists(const QString &name) const;
    // The value as text; empty when the value is absent. Throws vd::Error
    // ("Invalid data type for 'name'") when the value is stored in another
    // form than text.
    QString readString(const QString &name) const;
    // Writes a text value; throws vd::Error when the file cannot be written.
    void writeString(const QString &name, const QString &value);
    // Deletes a value; false when it did not exist.
    bool deleteValue(const QString &name);

    // Start-up: when the file exists but is no INI text (random bytes, a
    // binary file), moves it aside to "<file>.damaged-<yyyyMMdd-HHmmss>" so
    // the registry starts from nothing, and returns the copy's path. Returns
    // nullopt for a sound or missing file. Throws vd::Error when the file
    // cannot be read or moved.
    static std::optional<QString> setAsideDamagedFile(const QString &file);

private:
    void requireKey(const QString &op) const;

    QString m_file;
    QString m_key;
};

} // namespace vd
