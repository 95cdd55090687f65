#pragma once

#include "deadlines/core/deadlinetasks.h"
#include "deadlines/core/prodcalendar.h"
#include "deadlines/core/rules.h"
#include "widgets/modaldialog.h"

#include <QDate>
#include <QMap>

#include <functional>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace vd {

// "Расчёт срока": a rule of the codes (or a length of the user's own), the
// day of the event, and the lead of the warning; the window shows the last
// day and how it was reckoned, and "Создать задачи" ends it with OK when a
// last day was found. A length of one's own can be kept as a rule of the
// practice ("Сохранить как правило").
class TDeadlineFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TDeadlineFrm(QWidget *parent = nullptr);

    // What the window reckons with; the rule list ends with "Свой срок".
    void setup(const deadlines::ProductionCalendar &calendar, const QList<deadlines::Rule> &rules,
               const QString &caseGuid, const QString &caseName, int warningDays);
    // The case's dates by field ("DateAnnouncementEnd"): a rule whose event
    // the case card keeps offers that day as the event's.
    void setCaseDates(const QMap<QString, QDate> &dates);
    // Where "Сохранить как правило" stores a rule (returns the rules anew);
    // without it the button is hidden.
    void setRuleStore(std::function<QList<deadlines::Rule>(const deadlines::Rule &)> store) {
        m_storeRule = std::move(store);
    }

    // The day the window takes as today (whether the term has expired);
    // the clock's date unless set.
    void setToday(QDate today) { m_today = today; }
    // The reckoning shown; null when the term was refused.
    const std::optional<deadlines::DeadlinePlan> &plan() const { return m_plan; }
    int warningDays() const;

    QComboBox *ruleBox() const { return m_rule; }
    QSpinBox *lengthBox() const { return m_length; }
    QComboBox *unitBox() const { return m_unit; }
    QDateEdit *eventDate() const { return m_event; }
    QSpinBox *warningBox() const { return m_warning; }
    QLabel *lastDayLabel() const { return m_lastDay; }
    QPlainTextEdit *reasoning() const { return m_reasons; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *saveRuleButton() const { return m_saveRule; }
    QLineEdit *codeEdit() const { return m_code; }
    QLineEdit *articleEdit() const { return m_article; }
    QLineEdit *titleEdit() const { return m_title; }
    QLineEdit *ruleEventEdit() const { return m_ruleEvent; }
    QLabel *eventKindLabel() const { return m_fromEvent; }

    // "Сохранить как правило": the length of one's own with the code,
    // article and title typed, through the rule store.
    void saveAsRule();

private:
    void fillRules(const QString &select = QString());
    void ruleChanged();
    void recompute();
    const deadlines::Rule *currentRule() const;

    deadlines::ProductionCalendar m_calendar;
    QList<deadlines::Rule> m_rules;
    QMap<QString, QDate> m_caseDates;
    QDate m_today;
    QString m_caseGuid;
    std::optional<deadlines::DeadlinePlan> m_plan;
    std::function<QList<deadlines::Rule>(const deadlines::Rule &)> m_storeRule;

    QLabel *m_case = nullptr;
    QComboBox *m_rule = nullptr;
    QSpinBox *m_length = nullptr;
    QComboBox *m_unit = nullptr;
    QLabel *m_fromEvent = nullptr;
    QDateEdit *m_event = nullptr;
    QSpinBox *m_warning = nullptr;
    QLabel *m_lastDay = nullptr;
    QLabel *m_warningLine = nullptr;
    QPlainTextEdit *m_reasons = nullptr;
    QPushButton *m_create = nullptr;
    QWidget *m_ownRule = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_article = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_ruleEvent = nullptr;
    QPushButton *m_saveRule = nullptr;
};

} // namespace vd
