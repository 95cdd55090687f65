// Screenshots of the search box's results over the demo practice and of the
// conflict-of-interest report of a case. Run under xvfb-run; the PNGs go to
// docs/screenshots/.
#include "app/application.h"
#include "app/forms.h"
#include "data/datamodule.h"
#include "platform/registry.h"
#include "search/conflictdialog.h"
#include "search/searchbox.h"
#include "search/searchfeature.h"
#include "shell/mainwindow.h"
#include "support/testdb.h"

#include <QApplication>
#include <QFrame>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace vd;

namespace {

QString target(const QString &name) {
    return QStringLiteral(VENDRAKE_SOURCE_DIR "/docs/screenshots/") + name;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir home;
    Registry::setFileForTesting(home.filePath(QStringLiteral("registry.ini")));
    vdtest::TempDb db(vdtest::TempDb::Demo);
    {
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        reg.writeString(QStringLiteral("BDPath"), db.path());
    }
    createForms(home.path() + QLatin1Char('/'));
    TMainFrm *main = forms().MainFrm;
    main->resize(1180, 640);
    main->show();
    if (!QTest::qWaitForWindowExposed(main)) {
        qWarning("shot_search: the main window was never shown (run it on a display, e.g. under xvfb-run)");
        return 1;
    }
    main->setActivePage(Page::Cases);

    // The results drop down in a window of their own: drawn over the main
    // window where they show.
    SearchBox *box = forms().Search->searchBox();
    box->setFocus();
    QSignalSpy shown(box, &SearchBox::resultsShown);
    box->setText(QStringLiteral("кузнецов"));
    if (!shown.wait(5000))
        return 1;
    QTest::qWait(300);
    QPixmap picture = main->grab();
    {
        QPainter p(&picture);
        p.drawPixmap(main->mapFromGlobal(box->resultsPopup()->mapToGlobal(QPoint(0, 0))), box->resultsPopup()->grab());
    }
    picture.save(target(QStringLiteral("search-results.png")));
    box->clear();

    // "Проверить конфликты" on a case where a former opponent of two
    // clients now sues.
    Dataset &cases = *forms().DM->qJob_ex;
    cases.last();
    forms().DM->ExecSQL(QStringLiteral("INSERT INTO cliens_ref_jobs (GUID, ref_job, ref_cliens, status) SELECT '{S1}', "
                                       "?, GUID, 'Истец' FROM clients WHERE NameClient = 'ООО «ТрансЛогистик»'"),
                        {cases.value(QStringLiteral("GUID"))});
    ui::testing::queue<ConflictDialog>([](ConflictDialog &d) {
        d.resize(900, 260);
        QTest::qWait(200);
        d.grab().save(target(QStringLiteral("search-conflicts.png")));
    });
    forms().Search->checkConflictsClick();
    return 0;
}
