#pragma once

#include <QString>

namespace vd {

// The current user's registry: keys with named text values, kept in one INI
// file, <XDG config>/Vendrake/registry.ini. Every key is one section of the
// file, named by the key's full path ("SOFTWARE\Halvorsk\Vendrake\1.1"), and
// every value one line of it ("BDPath=/home/me/Vendrake.db").
//
// Like the registry access object of the original toolkit, an instance opens
// one key at a time; every operation reads the file afresh, so values are
// never kept in memory between operations. Writes reach the file at once
// (atomically: written to a temporary file and renamed).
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
    // may not be created. Throws vd::Error when the file cannot be read or
    // the key cannot be created.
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

private:
    void requireKey(const QString &op) const;

    QString m_file;
    QString m_key;
};

} // namespace vd
