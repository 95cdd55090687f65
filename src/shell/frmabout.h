#pragma once

#include "widgets/modaldialog.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vd {

// "О программе": the program's icon, name and version, web-site link and
// description.
class TAboutFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget *parent = nullptr);

    QLabel *urlLbl() const { return m_url; }
    // "Версия X.Y.Z", beside the product name.
    QLabel *versionLbl() const { return m_version; }
    QPlainTextEdit *memo() const { return m_memo; }
    void urlLblClick();

    static QStringList descriptionLines();

private:
    QLabel *m_url = nullptr;
    QLabel *m_version = nullptr;
    QPlainTextEdit *m_memo = nullptr;
};

} // namespace vd
