#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>
#include <utility>
#include <vector>

namespace vd::platform {

// The translation file "Russian.lng" beside the executable: the translation
// of the user-interface toolkit's own texts (button captions of message
// boxes, the file dialog, the print preview's actions, an edit box's context
// menu). An INI-style text: one section per language, named by its Windows
// locale number ([1049] for Russian), and a section [Custom Resource
// Strings]; in a section, one line per text, `Name="translation"`, where
// "\n", "\t" and "\\" in the translation stand for a line break, a tab and a
// backslash.
//
// Locale 0, the one the program chooses, takes the Russian section [1049]
// when the file has one, else its first language section; the entries of
// [Custom Resource Strings] then override those of the language.
class LngTranslator : public QTranslator {
    Q_OBJECT
public:
    explicit LngTranslator(QObject *parent = nullptr);

    // Reads a translation file. A line not of the form above is skipped and
    // noted in skippedLines(); the rest is kept. Throws vd::Error naming the
    // file when it cannot be read or is no text.
    void loadLng(const QString &path);
    // The lines the last load skipped, "строка N: reason", in file order.
    const QStringList &skippedLines() const { return m_skipped; }

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return m_map.isEmpty(); }

    // The name of every text the file may translate, with the toolkit's
    // (context, source text) pairs that it stands for.
    using Target = std::pair<const char *, const char *>;
    static const std::vector<std::pair<QString, std::vector<Target>>> &names();

    // Texts read from the file by name (after the choice of sections).
    const QHash<QString, QString> &entries() const { return m_entries; }

private:
    QHash<QString, QString> m_entries;
    QHash<QString, QString> m_map; // context + '\x1f' + source -> translation
    QStringList m_skipped;
};

// Translation step of the start-up: switches the translation off (removes a
// translation installed earlier), then installs the toolkit's own Russian
// translation when the system has it, and the translation file in `folder`
// when it exists. A missing file is not an error; one that cannot be read
// throws vd::Error after the toolkit's translation is installed. Lines that
// do not parse are skipped: the rest of the file is installed, then one
// vd::Error names the file and every skipped line.
void loadTranslation(const QString &folder);

// The translator installed from the translation file, or null.
LngTranslator *installedLngTranslator();

} // namespace vd::platform
