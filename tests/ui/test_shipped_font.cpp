// The font shipped beside the program: on a system that has neither the dialog's MS UI Gothic nor
// IPA Gothic (this suite's fontconfig reads DejaVu alone), the window takes the IPA Gothic in
// fonts/ beside the program, and its dialog keeps the size it has with the system's IPA Gothic.
#include "res/DialogTemplates.h"
#include "ui/DialogBuilder.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QIcon>
#include <QtTest>

using namespace quavel;

class TestShippedFont : public QObject {
    Q_OBJECT
private slots:
    void takenWhenTheSystemLacksIt();
};

void TestShippedFont::takenWhenTheSystemLacksIt()
{
    if (!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts/ipag.ttf")))
        QSKIP("no fonts/ipag.ttf beside the test: apt-get install fonts-ipafont-gothic and configure again");
    // Before anything is loaded the system must lack the face, or the test shows nothing.
    const QString before = QFontInfo(QFont(QStringLiteral("IPAGothic"), 9)).family();
    QVERIFY2(before != QStringLiteral("IPAGothic"), "the system's IPA Gothic is visible: FONTCONFIG_FILE was not read");

    const res::CDialogTemplate& tmpl = res::QuavelDialogTemplate();
    QCOMPARE(QFontInfo(ui::DialogFont(tmpl.pszFont, tmpl.nPointSize)).family(), QStringLiteral("IPAGothic"));

    QDialog dlg;
    ui::BuildDialog(dlg, tmpl, QIcon());
    QCOMPARE(QFontInfo(dlg.font()).family(), QStringLiteral("IPAGothic"));
    QVERIFY2(qAbs(dlg.width() - 424) <= 8 && qAbs(dlg.height() - 624) <= 12,
             qPrintable(QStringLiteral("%1 x %2").arg(dlg.width()).arg(dlg.height())));
}

QTEST_MAIN(TestShippedFont)
#include "test_shipped_font.moc"
