/*
 * Builds the About dialog: a band with icon, name, version and web link above a read-only
 * description and an OK button. The link is a label that handles mouse, keyboard and focus itself
 * and calls back into urlLblClick, which opens the site. Everything is put together in the
 * constructor; after that the code here changes only the link's colour.
 */
#include "frmabout.h"

#include "platform/desktop.h"
#include "platform/version.h"
#include "shell/product.h"
#include "widgets/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

namespace vd {

namespace {

// The link label: blue and underlined, black while hot or focused; a click
// or Enter/Space opens the web site.
class LinkLabel : public QLabel {
public:
    // The callback runs on later clicks, so whatever it captures must live as long as the label.
    LinkLabel(const QString &text, std::function<void()> onClick, QWidget *parent)
        : QLabel(text, parent), m_onClick(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
        // A QLabel takes no focus by default; without this neither Tab nor the key handler below
        // would reach the link.
        setFocusPolicy(Qt::StrongFocus);
        setHot(false);
    }

protected:
    void enterEvent(QEnterEvent *) override { setHot(true); }
    // Leaving and losing the focus each ask about the other condition, so the link turns blue only
    // when both the pointer and the focus are gone.
    void leaveEvent(QEvent *) override { setHot(hasFocus()); }
    void focusInEvent(QFocusEvent *) override { setHot(true); }
    void focusOutEvent(QFocusEvent *) override { setHot(underMouse()); }
    void mouseReleaseEvent(QMouseEvent *) override { m_onClick(); }
    // Keys the link does not use go on to QLabel, which passes them up, so Escape can still reach
    // the dialog.
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
            m_onClick();
        else
            QLabel::keyPressEvent(e);
    }

private:
    void setHot(bool hot) {
        setStyleSheet(hot ? QStringLiteral("color: black; text-decoration: underline;")
                          : QStringLiteral("color: blue; text-decoration: underline;"));
    }
    std::function<void()> m_onClick;
};

} // namespace

// Each piece needs its closing blank: the constructor joins them with nothing between, and a piece
// without one would run into the next word.
QStringList TAboutFrm::descriptionLines() {
    return {QStringLiteral("Программа Vendrake предназначена для простого "),
            QStringLiteral("финансового учета деятельности юридических фирм, индивидуальных "),
            QStringLiteral("предпринимателей, оказывающих платные юридические услуги, "),
            QStringLiteral("адвокатских образований, а также учета судебных дел, находящихся "),
            QStringLiteral("в производстве юриста или адвоката. ")};
}

TAboutFrm::TAboutFrm(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("AboutFrm"));
    setWindowTitle(QStringLiteral("О программе"));
    setFixedSize(401, 324);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopBand"));
    top->setFixedHeight(57);
    auto *icon = new QLabel(top);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(programIcon().pixmap(32, 32));
    icon->setFixedSize(32, 32);
    icon->setAccessibleName(QStringLiteral("Vendrake"));
    auto *name = new QLabel(QStringLiteral("Vendrake"), top);
    name->setObjectName(QStringLiteral("ProductName"));
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    name->setFont(bold);
    // The captured pointer stays valid because the label is a descendant of the dialog and is
    // destroyed with it.
    m_url = new LinkLabel(
        QString::fromLatin1(kProductWebSite), [this] { urlLblClick(); }, top);
    m_url->setObjectName(QStringLiteral("urlLbl"));
    m_url->setAccessibleName(QString::fromLatin1(kProductWebSite));
    m_version = new QLabel(QStringLiteral("Версия %1").arg(platform::programVersion()), top);
    m_version->setObjectName(QStringLiteral("VersionLbl"));
    auto *title = new QHBoxLayout;
    title->addWidget(name);
    title->addSpacing(8);
    title->addWidget(m_version, 0, Qt::AlignBaseline);
    title->addStretch();
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addLayout(title);
    texts->addWidget(m_url);
    auto *band = new QHBoxLayout(top);
    band->setContentsMargins(8, 8, 8, 4);
    band->addWidget(icon, 0, Qt::AlignTop);
    band->addSpacing(8);
    band->addLayout(texts, 1);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    // A bar that is always there keeps the wrapping width the same whether or not the text
    // overflows.
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The lines end with a blank, so they read as one paragraph wrapped to the box.
    m_memo->setPlainText(descriptionLines().join(QString()));
    m_memo->setAccessibleName(QStringLiteral("Описание"));
    QPalette pal = m_memo->palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Window));
    m_memo->setPalette(pal);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(8, 0, 8, 8);
    l->addWidget(top);
    l->addWidget(m_memo, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    l->addLayout(buttons);
    // The link was created first and would otherwise be first in line for the focus; with the
    // focus on OK, Enter closes the dialog instead of opening the site.
    ok->setFocus();
    setTabOrder(ok, m_url);
}

void TAboutFrm::urlLblClick() {
    desktop::open(QUrl(QString::fromLatin1(kProductWebSite)));
}

} // namespace vd
