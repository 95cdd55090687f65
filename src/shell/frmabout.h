#pragma once

#include "widgets/modaldialog.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vd {

// "О программе": the program's icon, name, web-site link and description.
class TAboutFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget *parent = nullptr);

    QLabel *urlLbl() const { return m_url; }
    QPlainTextEdit *memo() const { return m_memo; }
    void urlLblClick();

    static QStringList descriptionLines();

private:
    QLabel *m_url = nullptr;
    QPlainTextEdit *m_memo = nullptr;
};

} // namespace vd
