#pragma once

#include "widgets/modaldialog.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vd {

// "Оплата по счёту" of a bill in another currency: asks how many roubles
// were received, since the ledger holds roubles.
class TRoublesFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TRoublesFrm(QWidget *parent = nullptr);

    // Shows the question about the bill (its number, amount and currency)
    // and returns the roubles typed on "OK"; nullopt on "Отмена". "OK" takes
    // only an amount above zero that a money column holds; otherwise the
    // window says why and stays.
    std::optional<double> ask(const QString &bill);

    QLabel *question = nullptr;
    QLineEdit *roubles = nullptr;
    QLabel *refusal = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

private:
    void okClick();
    double m_value = 0;
};

} // namespace vd
