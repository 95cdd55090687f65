/*
 * Builds the description of a write refused by a conflict, and holds the process-wide hooks that
 * put such questions to the user. The resolver, the password prompt and the guard depth live in
 * function-local statics, so whatever is installed replaces the previous one for all callers.
 * describeConflict only reads: it compares the dataset's current row with the stored one and
 * leaves the choice to its caller.
 */
#include "writeconflict.h"

#include "database.h"
#include "dataset.h"
#include "sqltext.h"

#include <QHash>

#include <cmath>

namespace vd {

namespace {

ConflictResolver &resolverSlot() {
    static ConflictResolver r;
    return r;
}

PasswordPrompt &promptSlot() {
    static PasswordPrompt p;
    return p;
}

// A depth, not a flag, so guards can nest: with two alive it is 2, and the inner one's end leaves
// 1, still active.
int &noEditorDepth() {
    static int depth = 0;
    return depth;
}

// NULL equals only NULL, so an amount of 0 against NULL counts as a difference.
bool sameValue(const QVariant &a, const QVariant &b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // One double is enough to compare both as numbers: 12.5 and 12.5000004 match, while 12.50 and
    // 12.51 differ.
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
        return std::abs(a.toDouble() - b.toDouble()) < 0.000001;
    return a == b;
}

} // namespace

void setConflictResolver(ConflictResolver resolver) {
    resolverSlot() = std::move(resolver);
}

const ConflictResolver &conflictResolver() {
    return resolverSlot();
}

void setPasswordPrompt(PasswordPrompt prompt) {
    promptSlot() = std::move(prompt);
}

const PasswordPrompt &passwordPrompt() {
    return promptSlot();
}

NoEditorToReturnTo::NoEditorToReturnTo() {
    ++noEditorDepth();
}

NoEditorToReturnTo::~NoEditorToReturnTo() {
    --noEditorDepth();
}

bool NoEditorToReturnTo::active() {
    return noEditorDepth() > 0;
}

ConflictInfo describeConflict(Dataset &ds, const ConflictError &error, bool deleting) {
    ConflictInfo info;
    info.dataset = ds.name();
    info.table = error.table();
    info.deleting = deleting;
    info.rowStillExists = error.rowStillExists();
    info.canContinue = !NoEditorToReturnTo::active();
    const int guidField = ds.fieldIndex(QStringLiteral("GUID"));
    // Without a GUID field or a current row the stored row cannot be looked up, so the field list
    // stays empty.
    if (guidField < 0 || ds.currentRow() < 0)
        return info;
    // The stored row as it is now, by column name.
    QHash<QString, QVariant> stored;
    if (info.rowStillExists) {
        Statement st(*ds.database(),
                     QStringLiteral("select * from %1 where %2 = ?")
                         .arg(quoteIdentifier(info.table), quoteIdentifier(ds.field(guidField).column)));
        st.bind(1, ds.value(guidField));
        if (st.step()) {
            for (int c = 0; c < st.columnCount(); ++c)
                stored.insert(st.column(c).name, st.value(c));
        } else {
            // The row can vanish between the refused write and this read; the loop below then
            // treats it as deleted.
            info.rowStillExists = false; // deleted in the meantime
        }
    }
    for (int f = 0; f < ds.fieldCount(); ++f) {
        const FieldDef &fd = ds.field(f);
        if (!fd.writable || fd.column.isEmpty())
            continue;
        // The stored value is converted to the field's kind first, so that both sides compare in
        // the same form.
        const QVariant mine = ds.value(f);
        const QVariant theirs =
            info.rowStillExists ? convertToKind(stored.value(fd.column), fd.kind, fd.width) : QVariant();
        if (info.rowStillExists && sameValue(mine, theirs))
            continue;
        // For a deleted row only the fields where the user has a value are listed, each with an
        // empty stored side.
        if (!info.rowStillExists && mine.isNull())
            continue;
        info.fields.push_back({fd.name, theirs, mine});
    }
    return info;
}

} // namespace vd
