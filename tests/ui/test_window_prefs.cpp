// What the window keeps between starts and what it shows of it: every choice read back as it was
// left without the start writing anything, Enter in the panel, the mode in the title, the window
// kept on the screen, the keys and the rate's presets and refusals, the about box's version.
#include "support/DlgHarness.h"
#include "support/Files.h"
#include "support/WavBuilder.h"

#include "filtered/Pipeline.h"
#include "res/Resource.h"
#include "res/Strings.h"
#include "ui/AboutDlg.h"
#include "ui/MorePanel.h"
#include "ui/QuavelDlg.h"
#include "ui/Services.h"
#include "ui/UpDownSpinBox.h"
#include "ui/WaveformView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace quavel;
using namespace quavel::res;
using namespace quavel::test;

namespace {

// Turns the narrow text:: constants into QString by UTF-8, so labels with characters outside ASCII
// compare equal to what the widgets show.
QString Utf8(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds a mono 16-bit WAV of count samples: a sine advancing 0.05 radians a sample (about 126
// samples a period) at amplitude 12000, well inside the int16 range. Mono16(16000, 16000) is one
// second at 16 kHz.
Bytes Mono16(std::uint32_t rate, std::size_t count)
{
    std::vector<std::int16_t> s(count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = static_cast<std::int16_t>(std::lround(12000.0 * std::sin(static_cast<double>(i) * 0.05)));
    return CWavBuilder().Fmt(1, rate, 16).Data(Samples16(s)).Build();
}

// The dialog with its panel, its fields found by their labels as a person finds them.
struct CHarness : CDlgHarness {
    // Dereferences the dialog's panel without a check, so every helper below expects it to exist.
    ui::CMorePanel& Panel() const { return *dlg.Panel(); }
    // Finds a field the way a reader does: the first QLabel in the panel whose text equals label
    // exactly gives its buddy, cast to T. It returns nullptr when no label matches or when the
    // buddy is not a T, so callers must pick the right type.
    template <typename T>
    T* Field(const char* label) const
    {
        for (QLabel* l : Panel().findChildren<QLabel*>()) {
            if (l->text() == Utf8(label))
                return qobject_cast<T*>(l->buddy());
        }
        return nullptr;
    }
    // Same search over checkboxes by their own text; nullptr when none carries it.
    QCheckBox* Check(const char* text) const
    {
        for (QCheckBox* c : Panel().findChildren<QCheckBox*>()) {
            if (c->text() == Utf8(text))
                return c;
        }
        return nullptr;
    }
    // Found by object name rather than by a label, so renaming that object breaks every preset
    // test.
    QPushButton* Presets() const { return Panel().findChild<QPushButton*>(QStringLiteral("ratePresets")); }
    // The rate field looked up by its dialog id; null if the item there is not a CUpDownSpinBox.
    ui::CUpDownSpinBox* Rate() const { return qobject_cast<ui::CUpDownSpinBox*>(ui::DlgItem(dlg, IDC_TARGET_RATE)); }
    // Key clicks reach a focused widget only in an active window, so tests that type call this
    // first and fail when it returns false.
    bool ShowActive()
    {
        dlg.show();
        dlg.activateWindow();
        return QTest::qWaitForWindowActive(&dlg);
    }
};

// Reads the whole file, or gives an empty array when it can't be opened, so a missing file and an
// empty one look the same.
QByteArray FileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs check on the modal window that the next action opens, once it is up.
void WhenOpened(std::function<void(QWidget*)> check)
{
    // A zero-delay timer fires on the next pass of an event loop, which is the modal window's own
    // loop once it runs, so this must be called before the blocking action. check is copied into
    // the lambda so it outlives the caller's variable; it may receive null if no modal window is
    // up.
    QTimer::singleShot(0, [check] { check(QApplication::activeModalWidget()); });
}

// Builds a mono 8-bit WAV whose bytes rise by 7 and wrap at 256 through the uint8_t cast: sample
// 37 gives 259, stored as 3.
Bytes Mono8(std::uint32_t rate, std::size_t count)
{
    Bytes data(count);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    return CWavBuilder().Fmt(1, rate, 8).Data(data).Build();
}

}  // namespace

class TestWindowPrefs : public QObject {
    Q_OBJECT

private slots:
    void everyChoiceComesBackAsLeft();
    void enterInAPanelFieldKeepsTheWindow_data();
    void enterInAPanelFieldKeepsTheWindow();
    void titleNamesTheModeWithThePanelClosed();
    void keptOnTheScreen();
    void panelTakesTheRoomAndTheScreenIsNeverExceeded();
    void loadAndSaveKeys();
    void rateRefusedSaysWhy();
    void ratePresets();
    void aboutBoxNamesTheBuild();
    void fileChooserOpensAtAUsefulSize();
    void fadeTakesTheCommandLinesLongest();
};

// The first harness lives in its own scope so it is destroyed, and has written what it keeps,
// before the file is synced and read.
void TestWindowPrefs::everyChoiceComesBackAsLeft()
{
    CScratchDir dir;
    const std::string conf = dir.Path("quavel.conf");
    // One QSettings on a scratch file is handed to both windows, so the second reads only what the
    // first left.
    QSettings settings(QString::fromStdString(conf), QSettings::IniFormat);
    QPoint movedTo;
    {
        CHarness h;
        h.dlg.SetSettings(&settings);
        QVERIFY(h.ShowActive());
        QTest::mouseClick(h.dlg.MoreButton(), Qt::LeftButton);
        // Index 1 is the mode that the later IsFiltered check and the title tests call High
        // quality.
        h.Panel().ModeBox()->setCurrentIndex(1);
        h.Field<QComboBox>(text::kChannelChoice)->setCurrentIndex(2);
        h.Field<QComboBox>(text::kDitherChoice)->setCurrentIndex(1);
        h.Field<QComboBox>(text::kFormatChoice)->setCurrentIndex(2);
        h.Check(text::kTrimSilence)->setChecked(true);
        h.Check(text::kNormalize)->setChecked(false);
        h.Field<QSpinBox>(text::kFadeChoice)->setValue(30);
        h.Field<QComboBox>(text::kLoudnessChoice)->setCurrentIndex(2);
        h.Panel().BoardBox()->setCurrentIndex(h.Panel().BoardBox()->count() - 1);
        h.Panel().BudgetField()->setText(QStringLiteral("32K"));
        // Up only: wider than a small screen, the window stays at its left edge.
        movedTo = h.dlg.pos() + QPoint(0, -5);
        // The position is read back after the move because the window may end elsewhere; the later
        // comparison uses where it really is.
        h.dlg.move(movedTo);
        movedTo = h.dlg.pos();
        h.dlg.accept();
    }
    // Flushes the settings to disk so FileBytes sees them.
    settings.sync();
    const QByteArray stored = FileBytes(conf);
    QVERIFY(!stored.isEmpty());

    CHarness again;
    again.dlg.SetSettings(&settings);
    QVERIFY(again.dlg.MoreButton()->isChecked());
    QVERIFY(again.Panel().IsFiltered());
    QCOMPARE(again.Field<QComboBox>(text::kChannelChoice)->currentIndex(), 2);
    QCOMPARE(again.Field<QComboBox>(text::kDitherChoice)->currentIndex(), 1);
    QCOMPARE(again.Field<QComboBox>(text::kFormatChoice)->currentIndex(), 2);
    QVERIFY(again.Check(text::kTrimSilence)->isChecked());
    QVERIFY(!again.Check(text::kNormalize)->isChecked());
    QCOMPARE(again.Field<QSpinBox>(text::kFadeChoice)->value(), 30);
    QCOMPARE(again.Field<QComboBox>(text::kLoudnessChoice)->currentText(), QStringLiteral("-16 LUFS"));
    // The loudness choice at index 2 comes back as ELevel::Loudness at -16 LUFS in the options
    // built for an 8000 Hz target.
    QCOMPARE(again.Panel().FilteredOptions(8000).eLevel, ELevel::Loudness);
    QCOMPARE(again.Panel().FilteredOptions(8000).dLoudnessLufs, -16.0);
    QCOMPARE(again.Panel().BoardBox()->currentIndex(), again.Panel().BoardBox()->count() - 1);
    QCOMPARE(again.Panel().BudgetField()->text(), QStringLiteral("32K"));
    QCOMPARE(again.dlg.pos(), movedTo);
    // Reading back is no change: the file is as the last window left it, after a start and an end.
    QVERIFY(again.ShowActive());
    // Showing and accepting the second window exercises both the start and the end; the byte
    // comparison then proves neither rewrote anything differently.
    again.dlg.accept();
    settings.sync();
    QCOMPARE(FileBytes(conf), stored);
}

void TestWindowPrefs::enterInAPanelFieldKeepsTheWindow_data()
{
    // Each row names a field by its label; an empty typed value means the field only receives
    // Enter, as for combo boxes.
    QTest::addColumn<QString>("field");  // its label
    QTest::addColumn<QString>("typed");
    QTest::newRow("Fade") << Utf8(text::kFadeChoice) << "30";
    QTest::newRow("Budget") << Utf8(text::kBudgetChoice) << "32K";
    QTest::newRow("Mode") << Utf8(text::kModeLabel) << "";
    QTest::newRow("Board") << Utf8(text::kBoardChoice) << "";
    QTest::newRow("Channel") << Utf8(text::kChannelChoice) << "";
}

void TestWindowPrefs::enterInAPanelFieldKeepsTheWindow()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    CScratchDir dir;
    CHarness h;
    QVERIFY(h.ShowActive());
    h.Load(dir.Write("in.wav", Mono16(16000, 16000)));
    QTest::mouseClick(h.dlg.MoreButton(), Qt::LeftButton);
    // The mode is switched before waiting for the load, so the wait covers whatever the switch
    // starts.
    h.Panel().ModeBox()->setCurrentIndex(1);
    QVERIFY(h.WaitForLoad());
    h.Panel().BoardBox()->setCurrentIndex(h.Panel().BoardBox()->count() - 1);  // the budget typed

    QWidget* target = h.Field<QWidget>(field.toUtf8().constData());
    QVERIFY(target);
    target->setFocus();
    // Focus changes arrive through events, so the test waits for them instead of checking at once.
    QVERIFY(QTest::qWaitFor([target] { return target->hasFocus(); }, 2000));
    if (!typed.isEmpty()) {
        // Ctrl+A selects the current text so the typed value replaces it instead of being
        // appended.
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(target, typed);
    }
    // Both the main Return and the keypad Enter are sent; neither may end the dialog.
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClick(target, Qt::Key_Enter);
    QVERIFY(h.dlg.isVisible());
    // A result still 0 with the dialog visible shows no key accepted or rejected it.
    QCOMPARE(h.dlg.result(), 0);
    if (auto* spin = qobject_cast<QSpinBox*>(target))
        QCOMPARE(spin->value(), typed.toInt());
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        QCOMPARE(edit->text(), typed);
    // The dialog's own field still ends it.
    ui::DlgItem(h.dlg, IDC_TARGET_RATE)->setFocus();
    // Return in the rate field, which belongs to the dialog and not the panel, accepts and hides
    // the window.
    QTest::keyClick(ui::DlgItem(h.dlg, IDC_TARGET_RATE), Qt::Key_Return);
    QVERIFY(!h.dlg.isVisible());
    QCOMPARE(h.dlg.result(), int(QDialog::Accepted));
}

void TestWindowPrefs::titleNamesTheModeWithThePanelClosed()
{
    CHarness h;
    // With the panel closed and nothing chosen the title is the bare name.
    QCOMPARE(h.dlg.windowTitle(), QStringLiteral("Quavel"));
    h.dlg.SetMoreOpen(true);
    h.Panel().ModeBox()->setCurrentIndex(1);
    h.Check(text::kTrimSilence)->setChecked(true);
    h.Field<QSpinBox>(text::kFadeChoice)->setValue(25);
    h.dlg.SetMoreOpen(false);
    // Mode 1, trim on and a 25 ms fade show up in the title after the panel is closed.
    QCOMPARE(h.dlg.windowTitle(), QStringLiteral("Quavel — High quality: u8, trimmed, fade 25 ms"));
    h.dlg.SetMoreOpen(true);
    h.Field<QComboBox>(text::kChannelChoice)->setCurrentIndex(1);
    h.Field<QComboBox>(text::kFormatChoice)->setCurrentIndex(2);
    h.Check(text::kTrimSilence)->setChecked(false);
    // With the panel open again, channel index 1, format index 2 and trim off give Left and s16
    // and drop "trimmed" from the title.
    QCOMPARE(h.dlg.windowTitle(), QStringLiteral("Quavel — High quality: s16, Left, fade 25 ms"));
    h.Field<QComboBox>(text::kLoudnessChoice)->setCurrentIndex(2);
    QCOMPARE(h.dlg.windowTitle(), QStringLiteral("Quavel — High quality: s16, Left, fade 25 ms, -16 LUFS"));
    // Back to mode 0 the summary goes away entirely.
    h.Panel().ModeBox()->setCurrentIndex(0);
    QCOMPARE(h.dlg.windowTitle(), QStringLiteral("Quavel"));
}

// Opened near the right edge, the panel would hang off the screen; a place kept from a larger
// screen would leave the whole window off it.
void TestWindowPrefs::keptOnTheScreen()
{
    CScratchDir dir;
    QSettings settings(QString::fromStdString(dir.Path("quavel.conf")), QSettings::IniFormat);
    // A stored position far past any test screen, written before SetSettings so it is the one
    // applied.
    settings.setValue("window/pos", QPoint(5000, 4000));
    CHarness h;
    h.dlg.SetSettings(&settings);
    QVERIFY(h.ShowActive());
    const QRect free = h.dlg.screen()->availableGeometry();
    // After showing, the window's top-left corner has been pulled into the screen's free area.
    QVERIFY(free.contains(h.dlg.frameGeometry().topLeft()));

    // Leaves only 10 px to the right, so opening the panel is bound to widen the window past the
    // edge.
    h.dlg.move(free.right() - h.dlg.frameGeometry().width() - 10, free.top() + 10);
    QTest::mouseClick(h.dlg.MoreButton(), Qt::LeftButton);
    const QRect frame = h.dlg.frameGeometry();
    // The opened window either ends inside the right edge or, when wider than the screen, sits at
    // its left edge.
    QVERIFY2(frame.right() <= free.right() || frame.left() == free.left(),
             qPrintable(QStringLiteral("%1..%2 on %3..%4").arg(frame.left()).arg(frame.right()).arg(free.left()).arg(free.right())));
    // The More button still begins left of the free area's right edge, so it can be clicked.
    QVERIFY(frame.left() < free.right() - h.dlg.MoreButton()->width());
}

// The open window grows and shrinks with the person's resizing: the template's part stays as it
// is, the panel and its waveform take the rest, and the size comes back on the next start. A size
// kept from a larger screen is brought inside this one (the test screen, 800 x 600, is lower than
// the template): what no longer fits scrolls, and OK can still be reached.
void TestWindowPrefs::panelTakesTheRoomAndTheScreenIsNeverExceeded()
{
    CScratchDir dir;
    QSettings settings(QString::fromStdString(dir.Path("quavel.conf")), QSettings::IniFormat);
    const QSize free = QGuiApplication::primaryScreen()->availableGeometry().size();
    QSize left;
    {
        CHarness h;
        h.dlg.SetSettings(&settings);
        QVERIFY(h.ShowActive());
        const QRect okBefore = h.Button(IDOK)->geometry();
        QTest::mouseClick(h.dlg.MoreButton(), Qt::LeftButton);
        QVERIFY(h.dlg.width() <= free.width() && h.dlg.height() <= free.height());
        // Minimum and maximum width differ, so the open window can be resized horizontally.
        QVERIFY(h.dlg.minimumWidth() < h.dlg.maximumWidth());
        const int viewBefore = h.Panel().View()->width();
        h.dlg.resize(h.dlg.width() - 60, h.dlg.height());
        // QTRY_COMPARE because the layout applies the resize through events; the waveform view
        // absorbs all 60 pixels.
        QTRY_COMPARE(h.Panel().View()->width(), viewBefore - 60);
        // The template's part does not move: OK keeps its geometry from before the panel opened.
        QCOMPARE(h.Button(IDOK)->geometry(), okBefore);
        // The panel is flush with the right side of the More button's parent.
        QCOMPARE(h.Panel().geometry().left(), h.dlg.MoreButton()->parentWidget()->width() - h.Panel().width());
        left = h.dlg.size();
        h.dlg.accept();
    }
    {
        CHarness again;
        again.dlg.SetSettings(&settings);
        // The size is restored on construction, before the window is shown.
        QCOMPARE(again.dlg.size(), left);
    }

    // A size no test screen can hold, to check it is brought inside this one.
    settings.setValue("window/size", QSize(5000, 4000));
    CHarness big;
    big.dlg.SetSettings(&settings);
    QVERIFY(big.ShowActive());
    QVERIFY2(big.dlg.width() <= free.width() && big.dlg.height() <= free.height(),
             qPrintable(QStringLiteral("%1x%2").arg(big.dlg.width()).arg(big.dlg.height())));
    auto* frame = big.dlg.findChild<QScrollArea*>(QStringLiteral("frame"));
    QVERIFY(frame);
    // The template part scrolls inside the scroll area named "frame"; once OK is scrolled into
    // view its rectangle, mapped into dialog coordinates, must lie inside the dialog.
    frame->ensureWidgetVisible(big.Button(IDOK));
    const QRect ok(big.Button(IDOK)->mapTo(&big.dlg, QPoint(0, 0)), big.Button(IDOK)->size());
    QVERIFY(big.dlg.rect().contains(ok));
}

void TestWindowPrefs::loadAndSaveKeys()
{
    CScratchDir dir;
    CHarness h;
    QVERIFY(h.ShowActive());
    // Ctrl+S with nothing loaded must not ask the chooser anything.
    QTest::keyClick(&h.dlg, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(h.chooser.requests.empty());  // nothing loaded: nothing to save
    // The fake chooser answers from a queue, so the answer is pushed before the key that asks.
    h.chooser.answers.push_back(dir.Write("in.wav", Mono8(8000, 800)));
    QTest::keyClick(&h.dlg, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(h.WaitForLoad());
    QCOMPARE(h.Text(IDC_SAMPLE_RATE).isEmpty(), false);
    h.chooser.answers.push_back(dir.Path("out.txt"));
    QTest::keyClick(&h.dlg, Qt::Key_S, Qt::ControlModifier);
    // One request for the open and one for the save, the last a Save.
    QCOMPARE(h.chooser.requests.size(), std::size_t(2));
    QCOMPARE(h.chooser.requests.back().eMode, ui::CFileRequest::Save);
    QVERIFY(QFile::exists(QString::fromStdString(dir.Path("out.txt"))));
}

// Below the field's lowest, the number never reaches the dialog as a value: it is said anyway.
void TestWindowPrefs::rateRefusedSaysWhy()
{
    CScratchDir dir;
    CHarness h;
    QVERIFY(h.ShowActive());
    h.dlg.SetMoreOpen(true);
    h.Panel().ModeBox()->setCurrentIndex(1);
    h.Load(dir.Write("in.wav", Mono16(16000, 16000)));
    h.dlg.SetMoreOpen(false);
    h.Rate()->setFocus();
    QTest::keyClick(h.Rate(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(h.Rate(), QStringLiteral("500"));
    // Tab leaves the field so it commits; 500 is below the High quality minimum of 1,000 and the
    // rate stays at 8000.
    QTest::keyClick(h.Rate(), Qt::Key_Tab);
    QCOMPARE(h.dlg.TargetRate(), 8000);
    const QString why = QStringLiteral("500 Hz refused: 1,000 to 384,000 Hz in High quality");
    QCOMPARE(h.Panel().Status(), why);
    // The same sentence is shown as a tooltip as well as in the panel's status.
    QCOMPARE(QToolTip::text(), why);
    // Above the top, every keystroke is kept to be refused the same way.
    h.Rate()->setFocus();
    QTest::keyClick(h.Rate(), Qt::Key_A, Qt::ControlModifier);
    // 400000 is above 384,000 and is refused in the same words.
    QTest::keyClicks(h.Rate(), QStringLiteral("400000"));
    QTest::keyClick(h.Rate(), Qt::Key_Tab);
    QCOMPARE(h.dlg.TargetRate(), 8000);
    QCOMPARE(h.Panel().Status(), QStringLiteral("400,000 Hz refused: 1,000 to 384,000 Hz in High quality"));
    QVERIFY(h.dlg.isVisible());
}

void TestWindowPrefs::ratePresets()
{
    CScratchDir dir;
    CHarness h;
    h.dlg.SetMoreOpen(true);
    QVERIFY(h.Presets());
    // In mode 0 the presets button is disabled; it enables once mode 1 is chosen.
    QVERIFY(!h.Presets()->isEnabled());  // Exact steps from the file's rate
    h.Panel().ModeBox()->setCurrentIndex(1);
    QVERIFY(h.Presets()->isEnabled());
    h.Load(dir.Write("in.wav", Mono16(16000, 16000)));
    QStringList rates;
    QAction* pick = nullptr;
    // Collects every preset's label and keeps the 22,050 one to trigger.
    for (QAction* a : h.Presets()->menu()->actions()) {
        rates << a->text();
        if (a->text().startsWith(QStringLiteral("22,050")))
            pick = a;
    }
    // The presets offered for a 16 kHz file, with thousands separators and units.
    QCOMPARE(rates, (QStringList{"8,000 Hz", "11,025 Hz", "16,000 Hz", "22,050 Hz", "32,000 Hz", "44,100 Hz"}));
    QVERIFY(pick);
    pick->trigger();
    QCOMPARE(h.dlg.TargetRate(), 22050);
    // Picking a preset sets the dialog's rate and the field shows it grouped.
    QCOMPARE(h.Rate()->text(), QStringLiteral("22,050"));

    // Tab goes through the panel as it reads, top down: the presets come right after Mode.
    QVERIFY(h.ShowActive());
    h.Panel().ModeBox()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // One Tab from the Mode box lands on the presets button.
    QCOMPARE(QApplication::focusWidget(), h.Presets());
}

void TestWindowPrefs::aboutBoxNamesTheBuild()
{
    ui::CAboutDlg about(QIcon{});
    QStringList labels;
    for (QLabel* label : about.findChildren<QLabel*>())
        labels << label->text();
    QVERIFY(labels.contains(Utf8(text::kAboutVersion)));
    // QUAVEL_VERSION is pasted into the literal at compile time, so the label must read exactly
    // "Build " and the version.
    QVERIFY2(labels.contains(QStringLiteral("Build " QUAVEL_VERSION)), qPrintable(labels.join('|')));
    // Inside the box, clear of its OK.
    QLabel* build = about.findChild<QLabel*>(QStringLiteral("build"));
    QVERIFY(about.rect().contains(build->geometry()));
    // The build label fits inside the box and does not overlap OK.
    QVERIFY(!build->geometry().intersects(ui::DlgItem(about, IDOK)->geometry()));
}

void TestWindowPrefs::fileChooserOpensAtAUsefulSize()
{
    CScratchDir dir;
    // A long name checks the name column is wide enough to be read.
    dir.Write("a sound with a long name, as recorded on the second day.wav", Mono16(8000, 80));
    QSize size;
    int nameWidth = 0;
    // Installed before Choose, which blocks in the modal file dialog; it records the size and name
    // column width, then rejects.
    WhenOpened([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        if (!fd)
            return;
        size = fd->size();
        if (auto* list = fd->findChild<QTreeView*>())
            nameWidth = list->header()->sectionSize(0);
        fd->reject();
    });
    ui::CQtFileChooser chooser;
    ui::CFileRequest request{ui::CFileRequest::Open, QStringLiteral("Wav files (*.wav)"), QStringLiteral("wav")};
    request.strInitialPath = QString::fromStdString(dir.Path("x.wav"));
    std::string path;
    // Rejecting makes Choose return false.
    QVERIFY(!chooser.Choose(nullptr, request, path));
    const QSize free = QGuiApplication::primaryScreen()->availableGeometry().size();
    // At least 800 x 500, or the whole free screen when it is smaller.
    QVERIFY2(size.width() >= std::min(800, free.width()) && size.height() >= std::min(500, free.height()),
             qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    // The name column takes at least a third of the dialog's width.
    QVERIFY2(nameWidth >= size.width() / 3, qPrintable(QString::number(nameWidth)));
}

// The fade field's bounds are the command line's: a fade of an hour that quavel-cli and CMake's
// FADE take is kept, also across a restart, and no longer one is.
void TestWindowPrefs::fadeTakesTheCommandLinesLongest()
{
    CScratchDir dir;
    QSettings settings(QString::fromStdString(dir.Path("quavel.conf")), QSettings::IniFormat);
    {
        CHarness h;
        h.dlg.SetSettings(&settings);
        QVERIFY(h.ShowActive());
        QTest::mouseClick(h.dlg.MoreButton(), Qt::LeftButton);
        h.Panel().ModeBox()->setCurrentIndex(1);
        auto* fade = h.Field<QSpinBox>(text::kFadeChoice);
        // One more than an hour in milliseconds is clamped to exactly 3,600,000, and the options
        // carry that value.
        fade->setValue(3600001);
        QCOMPARE(fade->value(), 3600000);
        QCOMPARE(h.Panel().FilteredOptions(8000).dFadeMs, 3600000.0);
        h.dlg.accept();
    }
    settings.sync();
    CHarness again;
    again.dlg.SetSettings(&settings);
    // The hour survives the restart through the settings file.
    QCOMPARE(again.Field<QSpinBox>(text::kFadeChoice)->value(), 3600000);
}

// QTEST_MAIN supplies the application that the widgets, focus and modal windows need.
QTEST_MAIN(TestWindowPrefs)
#include "test_window_prefs.moc"

