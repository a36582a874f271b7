// The main dialog and the about box, driven as a person would: keys, clicks, the menu. The file
// choosers answer from a script and messages are recorded, so nothing waits for a person.
#include "support/DlgHarness.h"
#include "support/WavBuilder.h"

#include "cli/Cli.h"
#include "res/Resource.h"
#include "res/Strings.h"
#include "ui/AboutDlg.h"
#include "ui/DialogBuilder.h"
#include "ui/QuavelDlg.h"
#include "ui/UpDownSpinBox.h"
#include "ui/WaveformJobs.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <deque>
#include <filesystem>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

using namespace quavel;
using namespace quavel::res;
using namespace quavel::test;
using quavel::ui::CFileRequest;
using quavel::ui::CQuavelDlg;
using quavel::ui::CUpDownSpinBox;
using quavel::ui::DlgItem;

namespace {

// The dialog with what these tests look at besides.
struct CHarness : CDlgHarness {
    // Looks the rate control up by its resource id; qobject_cast yields null if that item is not a
    // CUpDownSpinBox, so every caller assumes the dialog builds it as one.
    CUpDownSpinBox* Rate() const { return qobject_cast<CUpDownSpinBox*>(DlgItem(dlg, IDC_TARGET_RATE)); }

    // Returns false if the window never becomes active within QTest's wait. Tests that send keys
    // to the dialog or open its context menu check this first, because focus, shortcuts and popups
    // need an active window.
    bool ShowActive()
    {
        dlg.show();
        return QTest::qWaitForWindowActive(&dlg);
    }
    // The whole visible state, to show that something left it alone.
    QStringList State() const
    {
        // Every read-out field including the path, then the spin box's shown text and the dialog's
        // numeric rate. Both rate forms are kept so that a change to either the display or the
        // value behind it shows up in a comparison.
        QStringList s;
        for (int id : {IDC_PATH, IDC_SAMPLE_RATE, IDC_CHANNELS, IDC_BITS, IDC_DATA_SIZE, IDC_LENGTH, IDC_OUTPUT_SIZE,
                       IDC_SAMPLE_PERIOD})
            s << Text(id);
        s << Rate()->text() << QString::number(dlg.TargetRate());
        return s;
    }
    // The figures derived from the file only, without the path or the rate, so load rows can be
    // compared whatever scratch directory the file was written to.
    QStringList Readout() const
    {
        QStringList s;
        for (int id : {IDC_SAMPLE_RATE, IDC_CHANNELS, IDC_BITS, IDC_DATA_SIZE, IDC_LENGTH, IDC_OUTPUT_SIZE, IDC_SAMPLE_PERIOD})
            s << Text(id);
        return s;
    }
};

QByteArray ToQt(const Bytes& b)
{
    // Bytes holds unsigned bytes, so the buffer is reinterpreted as char; the size is narrowed to
    // qsizetype for the QByteArray constructor.
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

Bytes FromQt(const QByteArray& b)
{
    // Copies element by element through the iterators, each char converting to the unsigned byte
    // type.
    return Bytes(b.begin(), b.end());
}

// One channel, 8 bits, count samples at the given rate; each sample is i * 7 cut to 8 bits, so i =
// 37 gives 259, which is stored as 3.
QByteArray Mono8(std::uint32_t rate, std::size_t count)
{
    Bytes data(count);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    return ToQt(CWavBuilder().Fmt(1, rate, 8).Data(data).Build());
}

// Interleaved frames: the left sample ramps from -15000 at f = 0 up to 199 * 150 - 15000 = 14850
// and repeats every 200 frames; the right sample is always 1000.
QByteArray Stereo16(std::uint32_t rate, std::size_t frames)
{
    std::vector<std::int16_t> s(frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        s[2 * f] = static_cast<std::int16_t>(static_cast<int>(f % 200) * 150 - 15000);
        s[2 * f + 1] = static_cast<std::int16_t>(1000);
    }
    return ToQt(StereoWav(rate, s));
}

// Runs check on the modal window or popup that the next action opens, once it is up.
void WhenOpened(std::function<void(QWidget*)> check)
{
    // A zero-delay timer runs only once the event loop turns, which happens inside the exec or
    // popup loop that the caller's next action starts, so the window is up by then. Popups are
    // tried first because menus are popups. If neither kind is open, check receives null, and each
    // caller's cast or null test then returns without doing anything.
    QTimer::singleShot(0, [check] {
        QWidget* w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        check(w);
    });
}

}  // namespace

// Each private slot is one test; a slot named X_data fills rows that X reads back with QFETCH, and
// X runs once per row.
class TestQuavelDlg : public QObject {
    Q_OBJECT

private slots:
    void initialState();
    void load_data();
    void load();
    void cancelledLoadChangesNothing();
    void secondLoadResetsTheRate();
    void loadWaitsForItsFileAwayFromTheWindow();
    void steps_data();
    void steps();
    void typedRate();
    void save_data();
    void save();
    void saveToUnwritablePath();
    void cancelledSaveChoiceWritesNothing();
    void cancelInProgressKeepsOldFile();
    void qtFileChooser_data();
    void qtFileChooser();
    void qtMessageBox_data();
    void qtMessageBox();
    void aboutEntry_data();
    void aboutEntry();
    void helpKey();
    void endKeys_data();
    void endKeys();
};

void TestQuavelDlg::initialState()
{
    CHarness h;
    // Before any load: an empty read-out, a rate shown with a thousands separator, and the target
    // channels and bits fixed and disabled.
    QCOMPARE(h.dlg.windowTitle(), QStringLiteral("Quavel"));
    QVERIFY(!h.dlg.windowIcon().isNull());
    for (int id : {IDC_PATH, IDC_SAMPLE_RATE, IDC_CHANNELS, IDC_BITS, IDC_DATA_SIZE, IDC_LENGTH, IDC_OUTPUT_SIZE,
                   IDC_SAMPLE_PERIOD}) {
        QVERIFY2(h.Text(id).isEmpty(), qPrintable(QString::number(id)));
        QVERIFY(h.Edit(id)->isReadOnly());
    }
    QCOMPARE(h.Rate()->text(), QStringLiteral("8,000"));
    QCOMPARE(h.Rate()->minimum(), 1);
    QCOMPARE(h.Rate()->maximum(), 96000);
    QVERIFY(!h.Button(IDC_SAVE)->isEnabled());
    QVERIFY(h.Button(IDOK)->isDefault());
    auto* channels = qobject_cast<QComboBox*>(DlgItem(h.dlg, IDC_TARGET_CHANNELS));
    auto* bits = qobject_cast<QComboBox*>(DlgItem(h.dlg, IDC_TARGET_BITS));
    QCOMPARE(channels->currentText(), QStringLiteral("1"));
    QCOMPARE(bits->currentText(), QStringLiteral("8"));
    QVERIFY(!channels->isEnabled() && !bits->isEnabled());
    // The channel list still holds two entries while disabled.
    QCOMPARE(channels->count(), 2);

    // Stepping before a load does nothing: there is no file to derive the output from.
    QTest::keyClick(h.Rate(), Qt::Key_Up);
    // The up key left both the value and the text at the starting 8000.
    QCOMPARE(h.Rate()->text(), QStringLiteral("8,000"));
    QVERIFY(h.Text(IDC_OUTPUT_SIZE).isEmpty());
    QVERIFY(h.messages.empty());

    // fontconfig answers "MS UI Gothic" with some other face; the dialog must notice and take
    // IPA Gothic, whose metrics keep the layout's proportions.
    const QStringList families = QFontDatabase::families();
    // Runs only when the first face is missing and the substitute is installed; on other machines
    // the font is not pinned.
    if (!families.contains(QStringLiteral("MS UI Gothic")) && families.contains(QStringLiteral("IPAGothic")))
        QCOMPARE(QFontInfo(h.dlg.font()).family(), QStringLiteral("IPAGothic"));

    // The size follows the font: 283 x 384 dialog units.
    const ui::CDialogUnits du(h.dlg.font());
    // CDialogUnits turns the template's dialog units into pixels for the font actually in use, so
    // this holds for whichever face was picked.
    QCOMPARE(h.dlg.size(), QSize(du.X(283), du.Y(384)));
    // With the substitute face, the pixel size is also pinned near 424 x 624, within 8 and 12
    // pixels, which catches a change in the unit conversion itself.
    if (QFontInfo(h.dlg.font()).family() == QStringLiteral("IPAGothic")) {
        QVERIFY2(qAbs(h.dlg.width() - 424) <= 8 && qAbs(h.dlg.height() - 624) <= 12,
                 qPrintable(QStringLiteral("%1 x %2").arg(h.dlg.width()).arg(h.dlg.height())));
    }

    // Tab order is template order.
    QStringList order;
    // Walks the whole focus ring from OK back round to OK. Only widgets named "item…" that take
    // Tab focus count, so labels drop out, and mid(4) leaves the numeric id. Starting at OK is why
    // the list begins with 1.
    QWidget* w = h.Button(IDOK);
    do {
        if (w->objectName().startsWith(QStringLiteral("item")) && w->focusPolicy() & Qt::TabFocus)
            order << w->objectName().mid(4);
        w = w->nextInFocusChain();
    } while (w != h.Button(IDOK));
    QCOMPARE(order.join(' '), QStringLiteral("1 1000 1001 1002 1003 1004 1005 1006 1007 1008 1010 1011 1012 1013"));
}

void TestQuavelDlg::load_data()
{
    // Every row is loaded through the scripted chooser; an empty wav means the path is left
    // unwritten.
    QTest::addColumn<QByteArray>("wav");  // empty: the file does not exist
    QTest::addColumn<QStringList>("readout");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("message");

    // 1764000 data bytes = 44100 Hz x 2 channels x 2 bytes x 10 s; the output size is 8000 x 10 s
    // = 80000; the period 125 is 1000000 / 8000.
    QTest::newRow("10 s stereo 16-bit 44100 Hz")
        << ToQt(TenSecondStereo()) << QStringList{"44100", "2", "16", "1764000", "10.00", "80000", "125"}
        << "8,000" << "";
    // Slower than the rate every load starts at: 8000 stays, above the range, and the output
    // is longer than the source.
    QTest::newRow("mono 8-bit 4000 Hz") << Mono8(4000, 4000)
                                        << QStringList{"4000", "1", "8", "4000", "1.00", "8000", "125"} << "8,000"
                                        << "";
    // A failed open zeroes the figures but keeps the period, because that comes from the target
    // rate alone.
    QTest::newRow("missing file") << QByteArray() << QStringList{"0", "0", "0", "0", "0.00", "0", "125"} << "8,000"
                                  << QString::fromUtf8(text::kWaveOpenFailed);
}

void TestQuavelDlg::load()
{
    QFETCH(QByteArray, wav);
    QFETCH(QStringList, readout);
    QFETCH(QString, rate);
    QFETCH(QString, message);

    CScratchDir dir;
    // Both branches give a path inside the scratch directory; for the missing row nothing is ever
    // written there.
    const std::string path = wav.isEmpty() ? dir.Path("nowhere.wav") : dir.Write("in.wav", FromQt(wav));
    CHarness h;
    h.Load(path);
    // A single load asks the chooser exactly once, in Open mode with the wav filter.
    QCOMPARE(h.chooser.requests.size(), std::size_t{1});
    QCOMPARE(h.chooser.requests[0].eMode, CFileRequest::Open);
    QCOMPARE(h.chooser.requests[0].strFilter, QStringLiteral("Wav files (*.wav)"));
    QCOMPARE(h.Text(IDC_PATH), QString::fromStdString(path));
    QCOMPARE(h.Readout(), readout);
    QCOMPARE(h.Rate()->text(), rate);
    // Every load starts at 8000 whatever the source rate.
    QCOMPARE(h.dlg.TargetRate(), 8000);
    QCOMPARE(h.MessageTexts(), message);
    QVERIFY(h.Button(IDC_SAVE)->isEnabled());
}

void TestQuavelDlg::cancelledLoadChangesNothing()
{
    CScratchDir dir;
    CHarness h;
    h.Load(dir.Write("ten.wav", TenSecondStereo()));
    // Moves the rate off 8000 first, so a cancel that reset the rate would show up in the state.
    QTest::keyClick(h.Rate(), Qt::Key_Up);
    const QStringList before = h.State();
    // Kept only to compare pointers afterwards: the same object means nothing was reopened.
    const IConversion* file = h.dlg.Conversion();

    // A missing answer is how the scripted chooser plays Cancel for the next request.
    h.chooser.answers.push_back(std::nullopt);
    QTest::mouseClick(h.Button(IDC_LOAD), Qt::LeftButton);
    // Two requests: the first load and the cancelled one.
    QCOMPARE(h.chooser.requests.size(), std::size_t{2});
    QCOMPARE(h.State(), before);
    QCOMPARE(h.dlg.Conversion(), file);
    QVERIFY(h.messages.empty());
}

void TestQuavelDlg::secondLoadResetsTheRate()
{
    CScratchDir dir;
    const std::string ten = dir.Write("ten.wav", TenSecondStereo());
    CHarness h;
    h.Load(ten);
    // Page Up is ten steps: 8000 becomes 8010.
    QTest::keyClick(h.Rate(), Qt::Key_PageUp);
    QCOMPARE(h.dlg.TargetRate(), 8010);
    h.Load(dir.Write("slow.wav", FromQt(Mono8(4000, 4000))));
    QCOMPARE(h.dlg.TargetRate(), 8000);
    QCOMPARE(h.Rate()->text(), QStringLiteral("8,000"));
    // 8000 = one second of the 4000-sample file at the reset rate of 8000.
    QCOMPARE(h.Text(IDC_OUTPUT_SIZE), QStringLiteral("8000"));
    QCOMPARE(h.Text(IDC_PATH), QString::fromStdString(dir.Path("slow.wav")));
    QCOMPARE(h.dlg.Conversion()->Path(), dir.Path("slow.wav"));
}

// A file that keeps LOAD waiting (a slow disk, a network share, a long search for the header)
// leaves the window answering and showing that it is loading: the file is opened on another
// thread. A LOAD meanwhile supersedes it; the first one's read-out and messages never come.
void TestQuavelDlg::loadWaitsForItsFileAwayFromTheWindow()
{
    CScratchDir dir;
    const std::string slow = dir.Write("slow.wav", FromQt(Mono8(4000, 4000)));
    const std::string ten = dir.Write("ten.wav", TenSecondStereo());
    CHarness h;
    // A gate that holds the slow file's open until the test releases it; the shared future is
    // captured by value so the opener's copy owns its own handle.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Atomic because the opener writes it on the worker thread while the test thread reads it.
    std::atomic<bool> onThisThread{false};
    const std::thread::id window = std::this_thread::get_id();
    // The opener runs as the job's work. For the slow path it blocks, then reports a fault tagged
    // "late" that must never reach the window, then opens normally. The reference captures stay
    // valid because Wait() below joins the work before these locals end.
    h.dlg.Jobs()->SetOpener([&, released](EMode mode, const std::string& path, const CConvertOptions& options) {
        if (std::this_thread::get_id() == window)
            onThisThread = true;
        if (path == slow) {
            released.wait();
            ReportFault({EFault::SoundOpenFailed, path, "late"});
        }
        return OpenConversion(mode, path, options);
    });
    // Bypasses the chooser so the call returns while the open is still blocked.
    h.dlg.LoadFile(slow);
    QVERIFY(h.dlg.Loading());
    // While pending, the path is already shown but no figure is, Save and the rate are locked, and
    // the cursor is busy.
    QCOMPARE(h.Text(IDC_PATH), QString::fromStdString(slow));
    QCOMPARE(h.Text(IDC_SAMPLE_RATE), QString());
    QVERIFY(!h.Button(IDC_SAVE)->isEnabled());
    QVERIFY(h.Rate()->isReadOnly());
    QCOMPARE(h.dlg.cursor().shape(), Qt::BusyCursor);

    // This open does not block, so it finishes and takes over while the first is still waiting.
    h.Load(ten);
    QVERIFY(!h.dlg.Loading());
    const QStringList shown = h.State();
    QCOMPARE(h.Text(IDC_SAMPLE_RATE), QStringLiteral("44100"));
    QCOMPARE(h.dlg.cursor().shape(), Qt::ArrowCursor);
    // Lets the superseded open finish, waits for it, then delivers any result it queued; the
    // read-out and messages must still be the second file's.
    release.set_value();
    h.dlg.Jobs()->Wait();
    QCoreApplication::processEvents();
    QCOMPARE(h.State(), shown);
    QCOMPARE(h.dlg.Conversion()->Path(), ten);
    QVERIFY(h.messages.empty());
    // Proves no open ran on the window's thread.
    QVERIFY(!onThisThread);
}

void TestQuavelDlg::steps_data()
{
    QTest::addColumn<QByteArray>("wav");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("outputSize");
    QTest::addColumn<QString>("period");

    const QByteArray ten = ToQt(TenSecondStereo());
    // 1000000 / 8001 = 124.98, shown as 124, so the period is truncated; the output size is 8001 x
    // 10 s = 80010.
    QTest::newRow("up") << ten << QList<int>{Qt::Key_Up} << 8001 << "8,001" << "80010" << "124";
    QTest::newRow("down") << ten << QList<int>{Qt::Key_Down} << 7999 << "7,999" << "79990" << "125";
    // Up twice and down once nets one step: 8001.
    QTest::newRow("up and back") << ten << QList<int>{Qt::Key_Up, Qt::Key_Up, Qt::Key_Down} << 8001 << "8,001"
                                 << "80010" << "124";
    QTest::newRow("page up: ten steps") << ten << QList<int>{Qt::Key_PageUp} << 8010 << "8,010" << "80100" << "124";
    // 800 pages down pass 1 without wrapping; 500 up pass the source's own rate.
    QTest::newRow("bottom end") << ten << QList<int>(800, Qt::Key_PageDown) << 1 << "1" << "10" << "1000000";
    // 50000 steps stop at the source's 44100, not at the control's 96000 maximum; 1000000 / 44100
    // = 22.67 gives 22.
    QTest::newRow("top end") << ten << QList<int>(5000, Qt::Key_PageUp) << 44100 << "44,100" << "441000" << "22";
    // The source rate caps the range, so up from 8000 on an 8000 Hz file changes nothing.
    QTest::newRow("8000 Hz source: up stays") << Stereo16(8000, 8000) << QList<int>{Qt::Key_Up} << 8000 << "8,000"
                                              << "8000" << "125";
    // 8000 lies above a 4000 Hz source's range; a step in either direction comes back into it.
    QTest::newRow("4000 Hz source: up") << Mono8(4000, 4000) << QList<int>{Qt::Key_Up} << 4000 << "4,000" << "4000"
                                        << "250";
    // Two downs from the 8000 start end at 3999.
    QTest::newRow("4000 Hz source: down twice") << Mono8(4000, 4000) << QList<int>{Qt::Key_Down, Qt::Key_Down} << 3999
                                                << "3,999" << "3998" << "250";
}

void TestQuavelDlg::steps()
{
    QFETCH(QByteArray, wav);
    QFETCH(QList<int>, keys);
    QFETCH(int, rate);
    QFETCH(QString, shown);
    QFETCH(QString, outputSize);
    QFETCH(QString, period);

    CScratchDir dir;
    CHarness h;
    h.Load(dir.Write("in.wav", FromQt(wav)));
    for (int key : keys)
        QTest::keyClick(h.Rate(), static_cast<Qt::Key>(key));
    QCOMPARE(h.dlg.TargetRate(), rate);
    QCOMPARE(h.Rate()->text(), shown);
    QCOMPARE(h.Text(IDC_OUTPUT_SIZE), outputSize);
    QCOMPARE(h.Text(IDC_SAMPLE_PERIOD), period);
}

void TestQuavelDlg::typedRate()
{
    CScratchDir dir;
    CHarness h;
    h.Load(dir.Write("ten.wav", TenSecondStereo()));
    // Types into the spin box's own line edit, and interpretText commits it as finishing an edit
    // would, with no key sent.
    h.Rate()->findChild<QLineEdit*>()->setText(QStringLiteral("16000"));
    h.Rate()->interpretText();
    QCOMPARE(h.dlg.TargetRate(), 16000);
    // 16000 x 10 s = 160000.
    QCOMPARE(h.Text(IDC_OUTPUT_SIZE), QStringLiteral("160000"));
    // A step goes on from the typed rate.
    QTest::keyClick(h.Rate(), Qt::Key_Up);
    QCOMPARE(h.dlg.TargetRate(), 16001);

    // Above what a 4000 Hz file allows (8000 is let in only as the starting rate): refused.
    h.Load(dir.Write("slow.wav", FromQt(Mono8(4000, 4000))));
    // 6000 is above the 4000 Hz file's range, so the typed text is dropped and the starting 8000
    // stands in both value and text.
    h.Rate()->findChild<QLineEdit*>()->setText(QStringLiteral("6000"));
    h.Rate()->interpretText();
    QCOMPARE(h.dlg.TargetRate(), 8000);
    QCOMPARE(h.Rate()->text(), QStringLiteral("8,000"));
}

void TestQuavelDlg::save_data()
{
    QTest::addColumn<QByteArray>("wav");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QByteArray>("expected");  // null: what quavel-cli convert writes at that rate
    QTest::addColumn<QString>("message");

    // One channel, 8 bits, 8000 Hz, four samples: already at the target format.
    const QByteArray raw = ToQt(CWavBuilder().Fmt(1, 8000, 8).Data({0x00, 0x7f, 0x80, 0xff}).Build());
    QTest::newRow("mono 8-bit at the target rate: raw")
        << raw << QList<int>{} << QByteArray("0x00,0x7f,0x80,0xff,\0", 21) << "";
    // A null expectation means the output is checked only against the command line's output.
    QTest::newRow("stereo 16-bit: converted") << ToQt(TenSecondStereo()) << QList<int>{} << QByteArray() << "";
    // Up then Page Up gives 8011.
    QTest::newRow("stereo 16-bit, stepped rate") << ToQt(TenSecondStereo()) << QList<int>{Qt::Key_Up, Qt::Key_PageUp}
                                                 << QByteArray() << "";
    // Matching the target rate alone does not take the raw path; the stereo 16-bit input is still
    // converted.
    QTest::newRow("stereo 16-bit at 8000 Hz: converted, not copied") << Stereo16(8000, 3000) << QList<int>{}
                                                                     << QByteArray() << "";
    // The raw file one step below 8000 and a mono 16-bit file both end in the same message and no
    // output.
    QTest::newRow("mono 8-bit at another rate") << raw << QList<int>{Qt::Key_Down} << QByteArray()
                                                << QString::fromUtf8(text::kErrorNumChannel);
    QTest::newRow("mono 16-bit") << ToQt(CWavBuilder().Fmt(1, 8000, 16).Data(Samples16({1, 2, 3})).Build())
                                 << QList<int>{} << QByteArray() << QString::fromUtf8(text::kErrorNumChannel);
}

void TestQuavelDlg::save()
{
    QFETCH(QByteArray, wav);
    QFETCH(QList<int>, keys);
    QFETCH(QByteArray, expected);
    QFETCH(QString, message);

    CScratchDir dir;
    const std::string in = dir.Write("in.wav", FromQt(wav));
    const std::string out = dir.Path("out.txt");
    CHarness h;
    h.Load(in);
    for (int key : keys)
        QTest::keyClick(h.Rate(), static_cast<Qt::Key>(key));
    // Saving must leave the whole read-out as it was.
    const QStringList before = h.State();
    h.Save(out);
    QCOMPARE(h.chooser.requests.back().eMode, CFileRequest::Save);
    QCOMPARE(h.chooser.requests.back().strFilter, QStringLiteral("Text files (*.txt)"));
    QCOMPARE(h.chooser.requests.back().strDefaultSuffix, QStringLiteral("txt"));
    QCOMPARE(h.MessageTexts(), message);
    QCOMPARE(h.State(), before);
    if (!message.isEmpty()) {
        // On any message no output file is created.
        QVERIFY(!std::filesystem::exists(out));
        return;
    }
    const std::string written = ReadFile(out);
    if (!expected.isNull())
        QCOMPARE(QByteArray::fromStdString(written), expected);

    // The command line writes the same bytes for the same file and rate.
    const std::string cliOut = dir.Path("cli.txt");
    std::ostringstream sout, serr;
    // The same input at the dialog's rate, with --exact, must succeed with exit code 0 and give
    // identical bytes.
    QCOMPARE(cli::run({"convert", in, cliOut, "--rate", std::to_string(h.dlg.TargetRate()), "--exact"}, sout, serr), 0);
    QVERIFY(written == ReadFile(cliOut));

    // Saving again without reloading writes the same file.
    h.Save(dir.Path("again.txt"));
    QVERIFY(ReadFile(dir.Path("again.txt")) == written);
}

void TestQuavelDlg::saveToUnwritablePath()
{
    CScratchDir dir;
    CHarness h;
    h.Load(dir.Write("ten.wav", TenSecondStereo()));
    // The folders on this path do not exist, so opening the output fails.
    h.Save(dir.Path("no/such/folder/out.txt"));
    QCOMPARE(h.messages.size(), std::size_t{1});
    // Only the code prefix and the bracketed path at the end are pinned, not the text between
    // them.
    QVERIFY2(h.MessageTexts().startsWith(QStringLiteral("GENE01000007 ")), qPrintable(h.MessageTexts()));
    QVERIFY(h.MessageTexts().endsWith(QString::fromStdString("[" + dir.Path("no/such/folder/out.txt") + "]")));
    // A failed save leaves the loaded input open for another try.
    QVERIFY(h.dlg.Conversion()->Reading() != nullptr);  // the input is still open
}

void TestQuavelDlg::cancelledSaveChoiceWritesNothing()
{
    CScratchDir dir;
    CHarness h;
    h.Load(dir.Write("ten.wav", TenSecondStereo()));
    h.chooser.answers.push_back(std::nullopt);
    QTest::mouseClick(h.Button(IDC_SAVE), Qt::LeftButton);
    QCOMPARE(h.chooser.requests.size(), std::size_t{2});
    // Only the loaded wav is in the directory: nothing was written.
    QCOMPARE(dir.Entries().size(), std::size_t{1});
    QVERIFY(h.messages.empty());
}

void TestQuavelDlg::cancelInProgressKeepsOldFile()
{
    CScratchDir dir;
    // Existing output whose content must survive a cancel.
    const std::string out = dir.Write("out.txt", Bytes{'o', 'l', 'd'});
    CHarness h;
    // A zero delay makes the progress window appear at once, so the check below finds it.
    h.dlg.SetProgressDelay(0);
    h.Load(dir.Write("ten.wav", TenSecondStereo()));
    bool sawProgress = false;
    // Cancels as soon as the progress window is the modal widget; any other window is left alone.
    WhenOpened([&sawProgress](QWidget* w) {
        if (auto* progress = qobject_cast<QProgressDialog*>(w)) {
            sawProgress = true;
            progress->cancel();
        }
    });
    h.Save(out);
    QVERIFY(sawProgress);
    // The busy cursor must be removed even on cancel.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QCOMPARE(ReadFile(out), std::string("old"));
    // The input and the old output only, so no temporary file is left beside it.
    QCOMPARE(dir.Entries().size(), std::size_t{2});  // no temporary file left beside it
    QVERIFY(h.messages.empty());
}

// The desktop's chooser as the dialog asks for it: what it shows, and the path it hands back.
void TestQuavelDlg::qtFileChooser_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("typed");  // empty: Cancel
    QTest::addColumn<QString>("chosen");
    // Each row goes through the real QFileDialog, driven from the queued check rather than by a
    // person.
    QTest::newRow("open an existing file") << int(CFileRequest::Open) << "in.wav" << "in.wav";
    QTest::newRow("open, cancelled") << int(CFileRequest::Open) << "" << "";
    // A name typed without a suffix gets the request's default suffix.
    QTest::newRow("save: the suffix is added") << int(CFileRequest::Save) << "out" << "out.txt";
    QTest::newRow("save: a typed suffix is kept") << int(CFileRequest::Save) << "out.hex" << "out.hex";
}

void TestQuavelDlg::qtFileChooser()
{
    QFETCH(int, mode);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    CScratchDir dir;
    dir.Write("in.wav", TenSecondStereo());
    const auto eMode = static_cast<CFileRequest::EMode>(mode);
    // The filter is the wav one in both modes; only the default suffix differs, txt for Save and
    // wav for Open.
    const CFileRequest request{eMode, QStringLiteral("Wav files (*.wav)"),
                               eMode == CFileRequest::Save ? QStringLiteral("txt") : QStringLiteral("wav")};

    QStringList filters;
    bool mustExist = false, confirmsOverwrite = false;
    // Records what the chooser was set up with, then either rejects or selects the typed name in
    // the scratch directory and accepts.
    WhenOpened([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        if (!fd)
            return;
        filters = fd->nameFilters();
        mustExist = fd->fileMode() == QFileDialog::ExistingFile;
        confirmsOverwrite = !fd->testOption(QFileDialog::DontConfirmOverwrite);
        if (typed.isEmpty()) {
            fd->reject();
            return;
        }
        fd->setDirectory(QString::fromStdString(dir.Root().string()));
        fd->selectFile(typed);
        // QDialog's public accept still dispatches to the file dialog's own override, which
        // applies the name the way the button does.
        static_cast<QDialog*>(fd)->accept();  // as the Open or Save button does
    });
    ui::CQtFileChooser chooser;
    std::string path;
    // Choose runs the dialog modally; the queued check fires inside that loop, and Choose then
    // returns the outcome.
    const bool ok = chooser.Choose(nullptr, request, path);
    QCOMPARE(filters, QStringList{QStringLiteral("Wav files (*.wav)")});
    // Only Open requires an existing file; Save must keep its overwrite prompt.
    QCOMPARE(mustExist, eMode == CFileRequest::Open);
    QVERIFY(eMode == CFileRequest::Open || confirmsOverwrite);
    QCOMPARE(ok, !chosen.isEmpty());
    // The path handed back is the full path inside the scratch directory, or empty on Cancel.
    QCOMPARE(QString::fromStdString(path), chosen.isEmpty() ? QString() : QString::fromStdString(dir.Path(chosen.toStdString())));
}

void TestQuavelDlg::qtMessageBox_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("shown");
    // Each message icon maps to one standard box icon.
    QTest::newRow("exclamation") << int(EMessageIcon::Exclamation) << int(QMessageBox::Warning);
    QTest::newRow("stop") << int(EMessageIcon::Stop) << int(QMessageBox::Critical);
}

void TestQuavelDlg::qtMessageBox()
{
    QFETCH(int, icon);
    QFETCH(int, shown);
    QString title, text;
    int boxIcon = -1;
    QMessageBox::StandardButtons buttons;
    WhenOpened([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        boxIcon = box->icon();
        buttons = box->standardButtons();
        box->accept();
    });
    // No parent window; the box's own title must still be the program's name.
    ui::ShowMessageBox(nullptr, CMessage{{}, text::kWaveOpenFailed, static_cast<EMessageIcon>(icon)});
    QCOMPARE(title, QStringLiteral("Quavel"));
    QCOMPARE(text, QString::fromUtf8(text::kWaveOpenFailed));
    QCOMPARE(boxIcon, shown);
    // The box offers OK alone.
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestQuavelDlg::aboutEntry_data()
{
    QTest::addColumn<QString>("how");
    // The three ways a person opens the context menu.
    QTest::newRow("right click") << "mouse";
    QTest::newRow("menu key") << "menu key";
    QTest::newRow("Shift+F10") << "shift+f10";
}

void TestQuavelDlg::aboutEntry()
{
    QFETCH(QString, how);
    CScratchDir dir;
    CHarness h;
    // The context menu is a popup, which needs an active window.
    QVERIFY(h.ShowActive());
    h.Load(dir.Write("ten.wav", TenSecondStereo()));
    const QStringList before = h.State();

    QStringList menuTexts;
    QString aboutTitle;
    QStringList aboutLabels;
    bool aboutIcon = false;
    // The menu check queues a second check before pressing the key, so the inner one runs inside
    // the about box's modal loop.
    WhenOpened([&](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            menuTexts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        WhenOpened([&](QWidget* box) {
            if (!box)
                return;
            aboutTitle = box->windowTitle();
            for (QLabel* label : box->findChildren<QLabel*>()) {
                // A label showing a pixmap counts as the icon; any other label is recorded by its
                // text.
                if (!label->pixmap().isNull())
                    aboutIcon = true;
                else
                    aboutLabels << label->text();
            }
            // Return closes the about box, which ends its loop so the test can go on.
            QTest::keyClick(box, Qt::Key_Return);
        });
        // The key picks the About entry by its accelerator.
        QTest::keyClick(menu, Qt::Key_A);  // the entry's accelerator
    });

    if (how == "mouse") {
        // Subtracting (20, -4) gives a point 20 pixels left of and 4 below the sample-rate field's
        // top-left, which must land on its label.
        QWidget* label = h.dlg.childAt(DlgItem(h.dlg, IDC_SAMPLE_RATE)->geometry().topLeft() - QPoint(20, -4));
        QVERIFY(qobject_cast<QLabel*>(label));
        // A mouse-reason event at a point inside the label, as a right click produces.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), label->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(label, &event);
    } else if (how == "menu key") {
        QWidget* button = h.Button(IDC_LOAD);
        // A keyboard-reason event, as the menu key produces, aimed at the Load button.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), button->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(button, &event);
    } else {
        // The key combination goes to the dialog while the Load button holds the focus.
        h.Button(IDC_LOAD)->setFocus();
        QTest::keyClick(&h.dlg, Qt::Key_F10, Qt::ShiftModifier);
    }

    // The menu holds Close, a separator and About, in that order.
    QCOMPARE(menuTexts, (QStringList{QString::fromUtf8(text::kCloseMenu), "-", QString::fromUtf8(text::kAboutMenu)}));
    QCOMPARE(aboutTitle, QString::fromUtf8(text::kAboutCaption));
    QVERIFY(aboutIcon);
    QVERIFY(aboutLabels.contains(QString::fromUtf8(text::kAboutVersion)));
    QCOMPARE(h.State(), before);
    // Opening and closing the about box leaves the main dialog shown.
    QVERIFY(h.dlg.isVisible());
}

void TestQuavelDlg::helpKey()
{
    CHarness h;
    QVERIFY(h.ShowActive());
    // Help cannot be shown here, so F1 must end in the help failure message, not in closing the
    // window.
    QTest::keyClick(&h.dlg, Qt::Key_F1);
    QCOMPARE(h.MessageTexts(), QString::fromUtf8(text::kHelpFailed));
    QVERIFY(h.dlg.isVisible());
}

void TestQuavelDlg::endKeys_data()
{
    // The control given the focus before the key.
    QTest::addColumn<int>("focus");  // the control with the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter on OK") << IDOK << int(Qt::Key_Return) << int(QDialog::Accepted);
    // Enter inside the rate field, from the main keys or the keypad, still accepts the dialog
    // instead of being taken by the field.
    QTest::newRow("Enter in the rate field") << IDC_TARGET_RATE << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("keypad Enter in the rate field") << IDC_TARGET_RATE << int(Qt::Key_Enter) << int(QDialog::Accepted);
    QTest::newRow("Enter in the path field") << IDC_PATH << int(Qt::Key_Return) << int(QDialog::Accepted);
    // Escape rejects even while the rate field has the focus.
    QTest::newRow("Escape") << IDC_TARGET_RATE << int(Qt::Key_Escape) << int(QDialog::Rejected);
}

void TestQuavelDlg::endKeys()
{
    QFETCH(int, focus);
    QFETCH(int, key);
    QFETCH(int, result);
    CScratchDir dir;
    CHarness h;
    QVERIFY(h.ShowActive());
    h.Load(dir.Write("ten.wav", TenSecondStereo()));
    QWidget* target = DlgItem(h.dlg, focus);
    target->setFocus();
    QTest::keyClick(target, static_cast<Qt::Key>(key));
    // Either ending hides the dialog; result() tells accept from reject.
    QVERIFY(!h.dlg.isVisible());
    QCOMPARE(h.dlg.result(), result);
}

// QTEST_MAIN builds the application and runs each test slot in turn; the moc include after it is
// required because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestQuavelDlg)
#include "test_quavel_dlg.moc"
