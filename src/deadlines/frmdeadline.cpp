/*
 * Reckons a deadline anew at each change of its inputs and shows the last day, the warning day and
 * the reasons. The rule box leads: fillRules() fills it, ruleChanged() copies the chosen rule into
 * the other boxes, and recompute() makes m_plan, which the caller takes through plan(). The rule
 * store and the day taken as today are only read along the way and set off no reckoning, so they
 * belong before setup().
 */
#include "frmdeadline.h"

#include "data/displayformat.h"
#include "data/error.h"
#include "widgets/guard.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace vd {

using namespace deadlines;

namespace {
// The order of the unit box's items: an index of the box is an index here, both when ruleChanged()
// selects a unit and when recompute() and saveAsRule() read one. Index 2, for instance, is Months
// in both.
const Unit kUnits[] = {Unit::Days, Unit::CalendarDays, Unit::Months, Unit::Years};

// The unit box's item for a length of n: "месяц", "месяца", "месяцев"…
QString unitCaption(int n, Unit unit) {
    // The suffix sets calendar days apart from Unit::Days in the list.
    return unitWord(n, unit) + (unit == Unit::CalendarDays ? QStringLiteral(" (ГК)") : QString());
}
} // namespace

TDeadlineFrm::TDeadlineFrm(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("TDeadlineFrm"));
    setWindowTitle(QStringLiteral("Расчёт срока"));
    resize(620, 560);
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    lay->addLayout(form);

    m_case = new QLabel(this);
    m_case->setObjectName(QStringLiteral("CaseLabel"));
    m_case->setWordWrap(true);
    form->addRow(QStringLiteral("Дело:"), m_case);

    m_rule = new QComboBox(this);
    m_rule->setObjectName(QStringLiteral("RuleBox"));
    m_rule->setAccessibleName(QStringLiteral("Правило"));
    form->addRow(QStringLiteral("Правило:"), m_rule);

    auto *termRow = new QHBoxLayout;
    m_length = new QSpinBox(this);
    m_length->setObjectName(QStringLiteral("LengthBox"));
    m_length->setAccessibleName(QStringLiteral("Длина срока"));
    m_length->setRange(1, 10000);
    m_unit = new QComboBox(this);
    m_unit->setObjectName(QStringLiteral("UnitBox"));
    m_unit->setAccessibleName(QStringLiteral("Единица срока"));
    for (const Unit unit : kUnits)
        m_unit->addItem(unitCaption(m_length->value(), unit));
    termRow->addWidget(m_length);
    termRow->addWidget(m_unit, 1);
    form->addRow(QStringLiteral("Срок:"), termRow);

    m_fromEvent = new QLabel(this);
    m_fromEvent->setObjectName(QStringLiteral("EventKindLabel"));
    m_fromEvent->setWordWrap(true);
    form->addRow(QStringLiteral("Считается от:"), m_fromEvent);

    m_event = new QDateEdit(this);
    m_event->setObjectName(QStringLiteral("EventDate"));
    m_event->setAccessibleName(QStringLiteral("Дата события"));
    m_event->setCalendarPopup(true);
    m_event->setDisplayFormat(kDisplayDateFormat);
    m_event->setDate(QDate::currentDate());
    form->addRow(QStringLiteral("Дата события:"), m_event);

    m_warning = new QSpinBox(this);
    m_warning->setObjectName(QStringLiteral("WarningDays"));
    m_warning->setAccessibleName(QStringLiteral("Предупредить за, рабочих дней"));
    m_warning->setRange(0, 60);
    m_warning->setValue(kDefaultWarningDays);
    form->addRow(QStringLiteral("Предупредить за (рабочих дней):"), m_warning);

    m_ownRule = new QGroupBox(QStringLiteral("Сохранить как правило практики"), this);
    m_ownRule->setObjectName(QStringLiteral("OwnRuleGroup"));
    auto *own = new QHBoxLayout(m_ownRule);
    m_code = new QLineEdit(m_ownRule);
    m_code->setObjectName(QStringLiteral("RuleCode"));
    m_code->setPlaceholderText(QStringLiteral("Кодекс"));
    m_code->setAccessibleName(QStringLiteral("Кодекс"));
    m_article = new QLineEdit(m_ownRule);
    m_article->setObjectName(QStringLiteral("RuleArticle"));
    m_article->setPlaceholderText(QStringLiteral("Статья"));
    m_article->setAccessibleName(QStringLiteral("Статья"));
    m_title = new QLineEdit(m_ownRule);
    m_title->setObjectName(QStringLiteral("RuleTitle"));
    m_title->setPlaceholderText(QStringLiteral("Название"));
    m_title->setAccessibleName(QStringLiteral("Название правила"));
    m_saveRule = new QPushButton(QStringLiteral("Сохранить как правило"), m_ownRule);
    m_saveRule->setObjectName(QStringLiteral("SaveRule"));
    m_ruleEvent = new QLineEdit(m_ownRule);
    m_ruleEvent->setObjectName(QStringLiteral("RuleEvent"));
    m_ruleEvent->setPlaceholderText(QStringLiteral("От какого события"));
    m_ruleEvent->setAccessibleName(QStringLiteral("Событие, от которого считается срок"));
    auto *ownRows = new QVBoxLayout;
    auto *ownTop = new QHBoxLayout;
    ownTop->addWidget(m_code, 1);
    ownTop->addWidget(m_article, 1);
    ownTop->addWidget(m_title, 3);
    auto *ownBottom = new QHBoxLayout;
    ownBottom->addWidget(m_ruleEvent, 1);
    ownBottom->addWidget(m_saveRule);
    ownRows->addLayout(ownTop);
    ownRows->addLayout(ownBottom);
    own->addLayout(ownRows);
    lay->addWidget(m_ownRule);

    m_lastDay = new QLabel(this);
    m_lastDay->setObjectName(QStringLiteral("LastDay"));
    m_lastDay->setAccessibleName(QStringLiteral("Последний день"));
    m_lastDay->setWordWrap(true);
    m_lastDay->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont big = m_lastDay->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_lastDay->setFont(big);
    lay->addWidget(m_lastDay);
    m_warningLine = new QLabel(this);
    m_warningLine->setObjectName(QStringLiteral("WarningLine"));
    lay->addWidget(m_warningLine);

    m_reasons = new QPlainTextEdit(this);
    m_reasons->setObjectName(QStringLiteral("Reasoning"));
    m_reasons->setAccessibleName(QStringLiteral("Как рассчитан срок"));
    m_reasons->setReadOnly(true);
    lay->addWidget(m_reasons, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_create = buttons->addButton(QStringLiteral("Создать задачи"), QDialogButtonBox::AcceptRole);
    m_create->setObjectName(QStringLiteral("CreateTasks"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Cancel"));
    // The plan is checked here as well as through the button's state, so the window cannot end
    // with OK while plan() is empty.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_plan)
            done(1);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &TDeadlineFrm::reject);
    lay->addWidget(buttons);

    // Connected last, so that the starting values set above do not set off a reckoning before
    // setup() has supplied a calendar.
    connect(m_rule, &QComboBox::currentIndexChanged, this, [this] { ruleChanged(); });
    connect(m_length, &QSpinBox::valueChanged, this, [this](int n) {
        // The unit words depend on the number, so each item is renamed when the length changes.
        // The items keep their places, and with them their match to kUnits.
        for (int i = 0; i < m_unit->count(); ++i)
            m_unit->setItemText(i, unitCaption(n, kUnits[i]));
        recompute();
    });
    connect(m_unit, &QComboBox::currentIndexChanged, this, [this] { recompute(); });
    connect(m_event, &QDateEdit::dateChanged, this, [this] { recompute(); });
    connect(m_warning, &QSpinBox::valueChanged, this, [this] { recompute(); });
    connect(m_saveRule, &QPushButton::clicked, this, [this] { guarded(this, [this] { saveAsRule(); }); });
}

void TDeadlineFrm::setup(const ProductionCalendar &calendar, const QList<Rule> &rules, const QString &caseGuid,
                         const QString &caseName, int warningDays) {
    m_calendar = calendar;
    m_rules = rules;
    m_caseGuid = caseGuid;
    m_case->setText(caseName);
    // The box holds 0 to 60, so a lead of 90 becomes 60, and warningDays() then returns 60.
    m_warning->setValue(warningDays);
    fillRules();
}

void TDeadlineFrm::setCaseDates(const QMap<QString, QDate> &dates) {
    m_caseDates = dates;
    // Runs the rule again, because the dates usually arrive after setup() has already chosen one;
    // only ruleChanged() moves a case date into the date box.
    ruleChanged();
}

int TDeadlineFrm::warningDays() const {
    return m_warning->value();
}

// Rebuilds the list from m_rules and selects the rule named by select. An empty or unknown name
// leaves the first item selected, which is "Свой срок" when there are no rules.
void TDeadlineFrm::fillRules(const QString &select) {
    // clear() and the first addItem() change the current index, which would run ruleChanged() on a
    // half-filled list. The setCurrentIndex() below is silent for the same reason, so
    // ruleChanged() is called by hand at the end.
    const QSignalBlocker block(m_rule);
    m_rule->clear();
    int current = 0;
    for (const Rule &r : m_rules) {
        if (r.name() == select)
            current = m_rule->count();
        m_rule->addItem(QStringLiteral("%1 ст. %2 — %3 (%4)").arg(r.code, r.article, r.title, describeTerm(r.term)),
                        r.name());
    }
    // The empty name in the item's data is what currentRule() takes as "no rule".
    m_rule->addItem(QStringLiteral("Свой срок"), QString());
    m_rule->setCurrentIndex(select.isEmpty() && !m_rules.isEmpty() ? 0 : current);
    ruleChanged();
}

// Null means a length of the user's own. The result is looked up in m_rules on each call and
// should not be kept across a change of that list, which saveAsRule() replaces.
const Rule *TDeadlineFrm::currentRule() const {
    const QString name = m_rule->currentData().toString();
    return name.isEmpty() ? nullptr : findRule(m_rules, name);
}

void TDeadlineFrm::ruleChanged() {
    const Rule *rule = currentRule();
    m_length->setEnabled(!rule);
    m_unit->setEnabled(!rule);
    // The group shows only for an own length and only when there is a store to keep it in.
    m_ownRule->setVisible(!rule && m_storeRule);
    if (rule) {
        // Set silently, since each box would otherwise start a reckoning of its own; the one at
        // the end of the method is enough.
        const QSignalBlocker b1(m_length), b2(m_unit);
        m_length->setValue(rule->term.length);
        m_unit->setCurrentIndex(
            int(std::find(std::begin(kUnits), std::end(kUnits), rule->term.unit) - std::begin(kUnits)));
        QString from = rule->event.isEmpty() ? QStringLiteral("событие, которое выберете") : rule->event;
        // The day of the event, where the case card keeps it.
        const QList<CaseDateField> fields = eventDateFields(*rule);
        // The fields are tried in order and the first one with a valid date wins. If the first is
        // empty and the second filled, the day comes from the second and the label names the first
        // as missing, so that the user checks it. If none is filled, the date box keeps the day it
        // had.
        for (int i = 0; i < fields.size(); ++i) {
            const QDate day = m_caseDates.value(fields[i].field);
            if (!day.isValid())
                continue;
            const QSignalBlocker b3(m_event);
            m_event->setDate(day);
            from += QStringLiteral("\nДата события взята из дела: «%1», %2").arg(fields[i].caption, dayText(day));
            if (i > 0)
                from += QStringLiteral(" («%1» в деле не заполнена — проверьте дату)").arg(fields[0].caption);
            break;
        }
        m_fromEvent->setText(from);
    } else {
        m_fromEvent->setText(QStringLiteral("событие, которое выберете (срок течёт со следующего дня)"));
    }
    recompute();
}

void TDeadlineFrm::recompute() {
    // Cleared first: if planDeadline() throws, plan() must not return the reckoning of earlier
    // inputs.
    m_plan.reset();
    const Rule *rule = currentRule();
    // A rule's term is taken from the rule itself and not from the boxes, whose ranges could cut
    // it. For an own length qMax() guards against the index -1 of a box with nothing selected,
    // which would read before the start of kUnits.
    const Term term = rule ? rule->term : Term{m_length->value(), kUnits[qMax(0, m_unit->currentIndex())]};
    try {
        m_plan =
            planDeadline(m_calendar, m_caseGuid, rule ? rule->name() : QString(), rule ? rule->caption() : QString(),
                         m_event->date(), term, m_warning->value(), rule ? rule->code : QString());
    } catch (const Error &e) {
        // The refusal takes the place of the last day, and the lines of the previous result go, so
        // nothing out of date stands beside it. The next successful reckoning removes the red and
        // enables the button again.
        m_lastDay->setText(e.message());
        m_lastDay->setStyleSheet(QStringLiteral("color: #b00000"));
        m_warningLine->clear();
        m_reasons->clear();
        m_create->setEnabled(false);
        return;
    }
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QDate last = m_plan->reckoning.lastDay;
    m_lastDay->setStyleSheet(QString());
    m_lastDay->setText(QStringLiteral("Последний день: %1 (%2)").arg(dayText(last), ru.dayName(last.dayOfWeek())));
    m_warningLine->setText(m_plan->warningDay.isValid()
                               ? QStringLiteral("Предупреждение: %1").arg(dayText(m_plan->warningDay))
                               : QStringLiteral("Без предупреждения"));
    // A copy: the line about expiry depends on today's date and is added for the screen only, not
    // to the plan the caller receives.
    QStringList reasons = m_plan->reckoning.reasons;
    if (const QString expiry = expiryLine(m_plan->reckoning, m_today.isValid() ? m_today : QDate::currentDate());
        !expiry.isEmpty())
        reasons << expiry;
    m_reasons->setPlainText(reasons.join(QLatin1Char('\n')));
    m_create->setEnabled(true);
}

void TDeadlineFrm::saveAsRule() {
    if (!m_storeRule || currentRule())
        return;
    Rule r;
    r.code = m_code->text().trimmed();
    r.article = m_article->text().trimmed();
    r.title = m_title->text().trimmed();
    r.term = {m_length->value(), kUnits[qMax(0, m_unit->currentIndex())]};
    r.event = m_ruleEvent->text().trimmed();
    // The store returns the whole list, which replaces m_rules. If it throws, the assignment does
    // not happen and both the list and the box stay as they were. fillRules() then looks for the
    // new rule by its name; once it is selected, the length is locked and this group hides.
    m_rules = m_storeRule(r);
    fillRules(r.name());
}

} // namespace vd
