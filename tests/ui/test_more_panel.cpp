// The "More" panel beside the dialog, driven as a person would: the toggle and what it keeps, the
// waveform as drawn, drops, the file on the command line, SAVE with the panel's proposals, the
// play buttons on a machine without sound, and High quality against the command line.
#include "support/CliRun.h"
#include "support/DlgHarness.h"
#include "support/ImageRows.h"
#include "support/Process.h"
#include "support/WavBuilder.h"

#include "app/QuavelApp.h"
#include "output/Budget.h"
#include "output/CArray.h"
#include "filtered/Pipeline.h"
#include "res/Resource.h"
#include "res/Strings.h"
#include "ui/DialogBuilder.h"
#include "ui/MorePanel.h"
#include "ui/QuavelDlg.h"
#include "ui/WaveformJobs.h"
#include "ui/WaveformView.h"

#include <QAudioDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>

using namespace quavel;
using namespace quavel::res;
using namespace quavel::test;
using quavel::ui::CFileRequest;
using quavel::ui::CQuavelDlg;
using quavel::ui::CWaveformResult;
using quavel::ui::CWaveformView;
using quavel::ui::DlgItem;

// Registers the shared result pointer as a Qt metatype, so that QVariant::value can take it back
// out of a QSignalSpy's recorded arguments. newerRequestCancelsTheOlder and
// outputKeptAsShapeAndMadeAgainToPlay read Ready's first argument this way.
Q_DECLARE_METATYPE(std::shared_ptr<const quavel::ui::CWaveformResult>)

namespace {

// The dialog with its panel.
struct CHarness : CDlgHarness {
    // Dereferences dlg.Panel() with no null check. toggleWidensToTheRightAndIsRemembered reads the
    // panel before More is ever pressed, so the panel exists from the dialog's construction and is
    // only shown or hidden.
    ui::CMorePanel& Panel() const { return *dlg.Panel(); }
    // A real mouse click on More, so the toggle takes the same path a person's click does. Each
    // call flips the panel: in toggleWidensToTheRightAndIsRemembered, calling it on a window
    // restored open closes the panel again.
    void Open() { QTest::mouseClick(dlg.MoreButton(), Qt::LeftButton); }
    // The waveform of the latest request, once it has arrived.
    bool WaitForWaveform()
    {
        // Polls for up to 20 seconds and returns false on timeout; callers wrap it in QVERIFY. A
        // result counts only when its nId equals the job queue's latest id, so an older result
        // still on the view does not end the wait early.
        return QTest::qWaitFor([this] {
            const CWaveformResult* r = Panel().View()->Result();
            return r && r->nId == dlg.Jobs()->Latest();
        }, 20000);
    }
};

// One mono 16-bit WAV of count samples: a sine of amplitude 12000, advancing 0.05 radians a
// sample, so one period lasts about 125.7 samples whatever the rate. Exact mode refuses this mono
// 16-bit layout (exactRefusalShownOnLoad), so only High quality converts it.
Bytes Mono16(std::uint32_t rate, std::size_t count)
{
    std::vector<std::int16_t> s(count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = static_cast<std::int16_t>(std::lround(12000.0 * std::sin(static_cast<double>(i) * 0.05)));
    return CWavBuilder().Fmt(1, rate, 16).Data(Samples16(s)).Build();
}

// Answers the next question box with button and keeps its text; the box is modal, so the answer
// comes from a timer while it runs.
struct CAnswer {
    // The button to click on the next modal QMessageBox seen.
    QMessageBox::StandardButton button;
    // The box's text as captured just before the click, for the test to inspect after the scope
    // ends.
    QString text;
    // Stays NoButton until a box has been answered; after that it holds the box's default button,
    // so a test can check which answer the box proposes.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // Owned by the struct, so it stops when the CAnswer is destroyed. The tests scope each CAnswer
    // in braces so that it answers only the Save inside those braces.
    QTimer timer;
    explicit CAnswer(QMessageBox::StandardButton b) : button(b)
    {
        // The connection's context object is the timer, so the lambda cannot outlive it. On a tick
        // with no modal QMessageBox active, it returns and waits for the next tick. While the
        // timer lives, every box that appears is answered, not just the first.
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            text = box->text();
            defaultButton = box->standardButton(box->defaultButton());
            box->button(button)->click();
        });
        // Ticks every 20 ms. The modal box's exec runs an event loop, so the ticks still arrive
        // while Save is blocked inside the box.
        timer.start(20);
    }
};

// One second of 8000 Hz stereo: 16000 values. Using i / 2 gives both channels of a frame the same
// sine value (amplitude 9000, 0.07 radians a frame). Being one second rather than ten, it stays
// under the Uno's 28,160 bytes, where TenSecondStereo goes over.
Bytes ShortStereo()
{
    std::vector<std::int16_t> s(8000 * 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(std::lround(9000.0 * std::sin(static_cast<double>(i / 2) * 0.07)));
    return StereoWav(8000, s);
}

}  // namespace

// Each private slot is one test, run in declaration order. A slot ending in _data supplies the
// rows for the slot of the same name.
class TestMorePanel : public QObject {
    Q_OBJECT

private slots:
    void toggleWidensToTheRightAndIsRemembered();
    void waveformOfASquareWaveAndSilence();
    void newerRequestCancelsTheOlder();
    void outputKeptAsShapeAndMadeAgainToPlay();
    void sourceReadAgainToPlay();
    void drop_data();
    void drop();
    void commandLineFile_data();
    void commandLineFile();
    void playButtonsWithoutAudioOutput();
    void sizeSaysWhetherTheBoardHoldsIt();
    void saveFromThePanel_data();
    void saveFromThePanel();
    void highQualityLoadFailureIsShown();
    void headerBuiltForTheBoard_data();
    void headerBuiltForTheBoard();
    void arrayNameCheckedBeforeTheSaveDialog();
    void overTheBudgetAsksFirst();
    void previewWavBesideTheFile();
    void exactRefusalShownOnLoad();
    void sizeLineWarnsWithItsAdvice();
    void readoutAgrees_data();
    void readoutAgrees();
    void highQualitySaveEqualsTheCommandLine_data();
    void highQualitySaveEqualsTheCommandLine();
};

void TestMorePanel::toggleWidensToTheRightAndIsRemembered()
{
    CScratchDir dir;
    // An INI file inside the scratch folder keeps the remembered panel state local to this test,
    // with nothing read from or written to the user's own settings.
    QSettings settings(QString::fromStdString(dir.Path("quavel.conf")), QSettings::IniFormat);
    QRect loadBefore, okBefore;
    int closedWidth = 0;
    {
        CHarness h;
        h.dlg.SetSettings(&settings);
        QCOMPARE(h.dlg.MoreButton()->accessibleName(), QStringLiteral("More"));
        QVERIFY(!h.dlg.MoreButton()->isChecked());
        QVERIFY(!h.Panel().isVisible());
        // Measured before show and before the panel opens; this is the width both the growth check
        // and the final close are compared to.
        closedWidth = h.dlg.width();
        loadBefore = h.Button(IDC_LOAD)->geometry();
        okBefore = h.Button(IDOK)->geometry();
        // The button sits right of OK, inside the template's width.
        QVERIFY(h.dlg.MoreButton()->geometry().left() > okBefore.right());
        QVERIFY(h.dlg.MoreButton()->geometry().right() < closedWidth);

        // Shown first, because isVisible on the panel is true only once its window is shown.
        h.dlg.show();
        h.Open();
        QVERIFY(h.Panel().isVisible());
        // The dialog grows to the right: the panel starts at the old width, and LOAD and OK keep
        // their exact geometry.
        QVERIFY(h.dlg.width() > closedWidth);
        QCOMPARE(h.Panel().geometry().left(), closedWidth);
        QCOMPARE(h.Button(IDC_LOAD)->geometry(), loadBefore);
        QCOMPARE(h.Button(IDOK)->geometry(), okBefore);
        QCOMPARE(h.Panel().ModeBox()->accessibleName(), QStringLiteral("Mode"));
        QCOMPARE(h.Panel().ModeBox()->currentText(), QStringLiteral("Exact"));
        QCOMPARE(h.Panel().View()->accessibleName(), QStringLiteral("Waveform"));
        h.Panel().ModeBox()->setCurrentIndex(1);
    }
    // A new window with the same settings opens as the last one was left.
    CHarness again;
    again.dlg.SetSettings(&settings);
    // The restored window comes up already widened, with More checked, without Open being called.
    QVERIFY(again.dlg.MoreButton()->isChecked());
    QVERIFY(again.dlg.width() > closedWidth);
    QCOMPARE(again.Panel().ModeBox()->currentText(), QStringLiteral("High quality"));
    // Opening a window that was restored open toggles the panel closed. The width returns to
    // closedWidth and the more/open key is written as false.
    again.Open();
    QCOMPARE(again.dlg.width(), closedWidth);
    QCOMPARE(again.Button(IDC_LOAD)->geometry(), loadBefore);
    QCOMPARE(settings.value("more/open").toBool(), false);
}

// A mono 8-bit file at 8000 Hz is copied as it is, so source and result show the same thing: a
// full-scale square wave over the first half, silence over the second.
void TestMorePanel::waveformOfASquareWaveAndSilence()
{
    // 8000 bytes of 0x80, the 8-bit midpoint, which is silence.
    Bytes data(8000, 0x80);
    // The first 4000 samples alternate every 400 samples, starting high: 0-399 are 0xff, 400-799
    // are 0x00, and so on. That is a 10 Hz full-scale square whose edges fall at multiples of 400.
    for (std::size_t i = 0; i < 4000; ++i)
        data[i] = (i / 400) % 2 ? 0x00 : 0xff;
    CScratchDir dir;
    CHarness h;
    h.dlg.show();
    h.Open();
    h.Load(dir.Write("square.wav", CWavBuilder().Fmt(1, 8000, 8).Data(data).Build()));
    QVERIFY(h.WaitForWaveform());
    CWaveformView* view = h.Panel().View();
    // An unchanged copy keeps all 8000 samples in the output.
    QCOMPARE(view->Result()->output.Size(), std::size_t{8000});

    const QImage image = view->grab().toImage();
    auto rows = [&image](int x, const QRect& band, QRgb colour) { return RowsOf(image, x, band, colour); };
    // Each column's samples, as the view's time axis places them: high, low, an edge, silence.
    const double perColumn = view->SecondsPerPixel() * 8000;
    QCOMPARE(view->StartSeconds(), 0.0);
    // Both bands are checked against the same data, because the exact copy of 8-bit mono at 8000
    // Hz leaves the samples as they are.
    for (const auto& [band, colour] : {std::pair{view->SourceBand(), CWaveformView::kSourceColour},
                                       std::pair{view->OutputBand(), CWaveformView::kOutputColour}}) {
        const int mid = band.top() + band.height() / 2;
        for (int x = 0; x < image.width(); ++x) {
            // The column's first and last samples. With 20 samples a column, column 19 covers
            // 380-399 and column 20 covers 400-419. The max keeps last at first when a column is
            // narrower than one sample.
            const auto first = static_cast<std::size_t>(std::floor(x * perColumn));
            const auto last = std::max(first, static_cast<std::size_t>(std::floor((x + 1) * perColumn)) - 1);
            // Columns past the data's end have nothing to check, so the scan stops there.
            if (first >= data.size())
                break;
            const CRows r = rows(x, band, colour);
            const QByteArray where = QStringLiteral("column %1, samples %2-%3").arg(x).arg(first).arg(last).toUtf8();
            // Only the first and last samples are compared. When they differ, the column holds an
            // edge, drawn as a vertical line at least half the band's height, less 4 pixels.
            if (data[first] != data[std::min(last, data.size() - 1)]) {
                QVERIFY2(r.bottom - r.top >= band.height() / 2 - 4, where);  // an edge: a vertical line
                continue;
            }
            QVERIFY2(r.count == 1, where);  // flat
            // Full-scale high is drawn 2 pixels below the band's top, full-scale low 2 pixels
            // above its bottom, and silence at the middle, each with a tolerance of 2 pixels.
            const int expected = data[first] == 0xff ? band.top() + 2 : data[first] == 0x00 ? band.bottom() - 2 : mid;
            QVERIFY2(std::abs(r.top - expected) <= 2, where + " at " + QByteArray::number(r.top));
        }
    }

    // Zoomed in on the first edge (sample 400): two samples a column or fewer, the edge is a
    // step from the top to the bottom of the band between two neighbouring columns.
    view->ZoomBy(1.0 / 16, static_cast<int>(400.0 / perColumn));
    // The pixel x of sample 400 (0.05 s) after zooming, from the view's new start and scale.
    const double edgeX = (400.0 / 8000.0 - view->StartSeconds()) / view->SecondsPerPixel();
    // The edge must land on screen with 2 pixels to spare on each side, so that the before and
    // after columns exist.
    QVERIFY(edgeX > 2 && edgeX < view->width() - 2);
    const QImage zoomed = view->grab().toImage();
    const QRect band = view->SourceBand();
    // The first source-coloured pixel from the band's top in column x, or −1 when the column has
    // none.
    auto topmost = [&zoomed, &band](int x) {
        for (int y = band.top(); y <= band.bottom(); ++y)
            if (zoomed.pixel(x, y) == CWaveformView::kSourceColour)
                return y;
        return -1;
    };
    // Two columns on either side of the edge: before it the wave is at 0xff, after it at 0x00.
    const int before = static_cast<int>(edgeX) - 2, after = static_cast<int>(edgeX) + 2;
    // High before the edge means the trace sits in the top quarter; low after it means the bottom
    // quarter.
    QVERIFY(topmost(before) < band.top() + band.height() / 4);
    QVERIFY(topmost(after) > band.top() + band.height() * 3 / 4);
}

void TestMorePanel::newerRequestCancelsTheOlder()
{
    CScratchDir dir;
    // A minute of stereo: long enough that the first request is still at work.
    std::vector<std::int16_t> s(44100 * 60 * 2, 1000);
    const std::string longFile = dir.Write("long.wav", StereoWav(44100, s));
    // 80 bytes of silent mono 8-bit, done almost at once.
    const std::string shortFile = dir.Write("short.wav", CWavBuilder().Fmt(1, 8000, 8).Data(Bytes(80, 0x80)).Build());

    ui::CWaveformJobs jobs;
    QSignalSpy ready(&jobs, &ui::CWaveformJobs::Ready);
    ui::CWaveformRequest first;
    first.strPath = longFile;
    jobs.Request(first);
    ui::CWaveformRequest second;
    second.strPath = shortFile;
    // Only the second request's id is kept: the single Ready must carry it.
    const std::uint64_t id = jobs.Request(second);
    // After the first Ready, 50 ms more gives a late Ready from the older job time to arrive and
    // raise the count.
    QVERIFY(ready.wait(20000));
    QTest::qWait(50);
    QCOMPARE(ready.count(), 1);
    const auto result = ready.at(0).at(0).value<std::shared_ptr<const CWaveformResult>>();
    QCOMPARE(result->nId, id);
    // 80 source samples identify the short file, not the long one.
    QCOMPARE(result->source.Size(), std::size_t{80});
    // The first request was counted as cancelled, not finished.
    QCOMPARE(jobs.CancelledCount(), 1);
}

// A long output is kept as its shape too, in bounded memory, as long as the source; playing it
// converts it again: the values the board plays, from the bytes SAVE writes.
void TestMorePanel::outputKeptAsShapeAndMadeAgainToPlay()
{
    CScratchDir dir;
    // Ten minutes at 8 kHz: more samples than an envelope keeps one by one.
    constexpr std::size_t kSamples = 8000 * 600;
    ui::CWaveformRequest request;
    request.strPath = dir.Write("long.wav", CWavBuilder().Fmt(1, 8000, 8).Data(Bytes(kSamples, 0xC0)).Build());
    ui::CWaveformJobs jobs;
    QSignalSpy ready(&jobs, &ui::CWaveformJobs::Ready);
    jobs.Request(request);
    QVERIFY(ready.wait(60000));
    const auto result = ready.at(0).at(0).value<std::shared_ptr<const CWaveformResult>>();
    // Copied at 8000 Hz, the output holds at least as many samples as the input.
    QVERIFY(result->output.Size() >= kSamples);
    // Output bytes equal output samples: one byte a sample.
    QCOMPARE(result->nOutputBytes, std::uint64_t{result->output.Size()});
    // Neither envelope keeps samples one by one. Each stays within kDefaultMaxKept columns of two
    // floats, a minimum and a maximum.
    for (const CEnvelope* shape : {&result->source, &result->output}) {
        QVERIFY(!shape->Exact());
        QVERIFY(shape->KeptBytes() <= CEnvelopeBuilder::kDefaultMaxKept * sizeof(float) * 2);
    }
    // A single column spanning every sample. 0xC0 read as (0xC0 − 128) / 128 is 0.5, so its
    // minimum and maximum are both exactly 0.5.
    const std::vector<CEnvelopeColumn> all = result->output.Columns(0, static_cast<double>(kSamples), 1);
    QCOMPARE(all[0].fMin, 0.5f);
    QCOMPARE(all[0].fMax, 0.5f);

    QSignalSpy played(&jobs, &ui::CWaveformJobs::ReadyToPlay);
    // Runs the conversion again, because the envelope alone cannot be played.
    jobs.ConvertToPlay(request);
    QVERIFY(played.wait(60000));
    const QByteArray pcm = played.at(0).at(0).toByteArray();
    // The second argument of ReadyToPlay is the playback rate, here the output's 8000 Hz.
    QCOMPARE(played.at(0).at(1).toInt(), 8000);
    // 16-bit PCM for playback: two bytes for each output sample.
    QCOMPARE(static_cast<std::size_t>(pcm.size()), 2 * result->output.Size());
    // Only the first 1000 samples' high bytes are checked.
    for (int i = 0; i < 1000; ++i)
        QCOMPARE(static_cast<std::uint8_t>(pcm[2 * i + 1]), std::uint8_t{0x40});  // (0xC0 - 128) * 256
}

// A long source is kept only as its shape; playing it reads it again: the first channel's very
// 16-bit values, from the latest read only.
void TestMorePanel::sourceReadAgainToPlay()
{
    CScratchDir dir;
    std::vector<std::int16_t> s(2 * 1000);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(i % 2 ? -7 : static_cast<int>(i * 31) - 30000);
    ui::CWaveformRequest older;
    // A longer file read first, so that the second read has to replace it.
    older.strPath = dir.Write("older.wav", TenSecondStereo());
    ui::CWaveformRequest request;
    request.strPath = dir.Write("voice.wav", StereoWav(22050, s));
    ui::CWaveformJobs jobs;
    QSignalSpy ready(&jobs, &ui::CWaveformJobs::ReadyToPlay);
    // Two reads back to back; only the later one's samples may arrive.
    jobs.ReadToPlay(older, 44100);
    jobs.ReadToPlay(request, 22050);
    QVERIFY(ready.wait(20000));
    QTest::qWait(50);
    QCOMPARE(ready.count(), 1);
    const QByteArray pcm = ready.at(0).at(0).toByteArray();
    QCOMPARE(ready.at(0).at(1).toInt(), 22050);
    // 1000 frames of one channel at two bytes each: 2000 bytes, with no second channel.
    QCOMPARE(pcm.size(), 2000);
    for (int i = 0; i < 1000; ++i) {
        // Reassembles each little-endian pair, low byte first, as a signed 16-bit value.
        const auto v = static_cast<std::int16_t>(static_cast<std::uint8_t>(pcm[2 * i]) | (static_cast<std::uint8_t>(pcm[2 * i + 1]) << 8));
        // s[2i] is frame i's left value, bit for bit.
        QCOMPARE(v, s[static_cast<std::size_t>(2 * i)]);
    }
}

void TestMorePanel::drop_data()
{
    QTest::addColumn<int>("files");
    // One URL, or three where only the first is loaded and the status names how many were dropped.
    QTest::newRow("one file") << 1;
    QTest::newRow("three files: the first") << 3;
}

void TestMorePanel::drop()
{
    QFETCH(int, files);
    CScratchDir dir;
    QList<QUrl> urls;
    for (int i = 0; i < files; ++i)
        urls << QUrl::fromLocalFile(QString::fromStdString(dir.Write("f" + std::to_string(i) + ".wav", TenSecondStereo())));
    CHarness h;
    h.dlg.show();
    // Stepped away from 8000 first: a drop resets it, as LOAD does.
    h.Load(dir.Write("before.wav", TenSecondStereo()));
    // One Up key on the rate field raises 8000 to 8001.
    QTest::keyClick(DlgItem(h.dlg, IDC_TARGET_RATE), Qt::Key_Up);
    QCOMPARE(h.dlg.TargetRate(), 8001);

    QMimeData mime;
    mime.setUrls(urls);
    // The drag-enter event must be accepted, or a real drag would never deliver the drop. Both
    // events are sent straight to the dialog.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&h.dlg, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&h.dlg, &dropped);
    QVERIFY(h.WaitForLoad());

    // Only urls[0] reaches the path field and the conversion.
    QCOMPARE(h.Text(IDC_PATH), urls[0].toLocalFile());
    QCOMPARE(h.Text(IDC_SAMPLE_RATE), QStringLiteral("44100"));
    // 80000 is ten seconds at the reset 8000 Hz, one byte a sample.
    QCOMPARE(h.Text(IDC_OUTPUT_SIZE), QStringLiteral("80000"));
    QCOMPARE(h.dlg.TargetRate(), 8000);
    QCOMPARE(h.dlg.Conversion()->Path(), urls[0].toLocalFile().toStdString());
    if (files > 1)
        QCOMPARE(h.Panel().Status(), QString::fromUtf8(text::kDroppedSeveral).arg(files).arg("f0.wav"));
    else
        QVERIFY(h.Panel().Status().isEmpty());
    // Dropping several files shows no message box, only the status line.
    QVERIFY(h.messages.empty());
}

void TestMorePanel::commandLineFile_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::newRow("none") << QStringList{"quavel"} << "";
    QTest::newRow("a file") << QStringList{"quavel", "voice.wav"} << "voice.wav";
    QTest::newRow("an option first") << QStringList{"quavel", "--verbose", "voice.wav"} << "voice.wav";
    // After "--", "-odd.wav" is read as a file name, not as an option.
    QTest::newRow("a name like an option after --") << QStringList{"quavel", "--", "-odd.wav"} << "-odd.wav";
}

void TestMorePanel::commandLineFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    const std::optional<QString> found = app::CQuavelApp::StartupFile(arguments);
    QCOMPARE(found.value_or(QString()), file);
    // With no file, there is nothing to load.
    if (file.isEmpty())
        return;
    CScratchDir dir;
    // The file is written under the name the row gives, in the scratch folder.
    const std::string path = dir.Write(file.toStdString(), TenSecondStereo());
    CHarness h;
    h.dlg.LoadFile(path);
    QVERIFY(h.WaitForLoad());
    QCOMPARE(h.Text(IDC_PATH), QString::fromStdString(path));
    // 441000 frames × 2 channels × 2 bytes = 1764000 bytes of data.
    QCOMPARE(h.Text(IDC_DATA_SIZE), QStringLiteral("1764000"));
    QVERIFY(h.Button(IDC_SAVE)->isEnabled());
}

void TestMorePanel::playButtonsWithoutAudioOutput()
{
    CScratchDir dir;
    CHarness h;
    h.dlg.show();
    h.Open();
    h.Load(dir.Write("ten.wav", TenSecondStereo()));
    QVERIFY(h.WaitForWaveform());
    // Whether this machine has a default audio output decides which checks apply.
    const bool device = !QMediaDevices::defaultAudioOutput().isNull();
    for (QPushButton* b : {h.Panel().PlaySourceButton(), h.Panel().PlayResultButton(), h.Panel().StopButton()}) {
        // With a device present, the disabled-and-tooltip checks are skipped and the test ends in
        // QSKIP after the direct press.
        if (device)
            continue;
        QVERIFY(!b->isEnabled());
        QCOMPARE(b->toolTip(), QString::fromUtf8(text::kNoAudioOutput));
    }
    QCOMPARE(h.Panel().PlayResultButton()->accessibleName(), QStringLiteral("Play result"));
    // Pressing it anyway (a click on a disabled button does nothing; the slot is called directly).
    emit h.Panel().PlayResultButton()->clicked();
    // Pressing Play result with no sound output must not raise a message box.
    QVERIFY(h.messages.empty());
    if (device)
        QSKIP("this machine has an audio output: the buttons are on");
}

// Ten seconds at 8000 Hz in u8: 80,000 bytes, over the Uno's flash, within the Mega's; a budget
// typed in counts when "Other budget" is chosen; the choice is kept.
void TestMorePanel::sizeSaysWhetherTheBoardHoldsIt()
{
    CScratchDir dir;
    QSettings settings(QString::fromStdString(dir.Path("quavel.conf")), QSettings::IniFormat);
    {
        CHarness h;
        h.dlg.SetSettings(&settings);
        h.Open();
        h.Load(dir.Write("ten.wav", TenSecondStereo()));
        QVERIFY(h.WaitForWaveform());
        // Ten seconds at 8000 Hz in u8 is 80,000 bytes; no board is chosen yet, so no verdict
        // follows the size.
        QCOMPARE(h.Panel().SizeText(), QStringLiteral("Size: 80,000 bytes, 10.00 s"));
        QComboBox* board = h.Panel().BoardBox();
        QCOMPARE(board->accessibleName(), QStringLiteral("Board"));
        // Boards are found by the key in their item data, not by the text shown.
        board->setCurrentIndex(board->findData("uno"));
        QCOMPARE(h.Panel().SizeText(), QStringLiteral("Size: 80,000 bytes, 10.00 s: over the Uno's 28,160 bytes"));
        board->setCurrentIndex(board->findData("mega2560"));
        QCOMPARE(h.Panel().SizeText(), QStringLiteral("Size: 80,000 bytes, 10.00 s: fits the Mega 2560's 247,808 bytes"));
        QVERIFY(!h.Panel().BudgetField()->isEnabled());
        // The last item is "Other budget", the only choice that enables the budget field.
        board->setCurrentIndex(board->count() - 1);
        QVERIFY(h.Panel().BudgetField()->isEnabled());
        // "64K" counts K as 1024: 64 × 1024 = 65,536.
        h.Panel().BudgetField()->setText("64K");
        QCOMPARE(h.Panel().SizeText(), QStringLiteral("Size: 80,000 bytes, 10.00 s: over the budget of 65,536 bytes"));
        h.Panel().BudgetField()->setText("lots");
        // Text that is not a size yields the advice line naming the accepted forms, not a message
        // box.
        QVERIFY(h.Panel().SizeText().endsWith("Budget lots: not a number of bytes (as 32256, 32K or 2M)"));
        // Typed last, so 78125 is the value the second window must restore.
        h.Panel().BudgetField()->setText("78125");
        QVERIFY(h.messages.empty());
    }
    CHarness again;
    again.dlg.SetSettings(&settings);
    QCOMPARE(again.Panel().BoardBox()->currentText(), QStringLiteral("Other budget"));
    QCOMPARE(again.Panel().BudgetField()->text(), QStringLiteral("78125"));
}

void TestMorePanel::saveFromThePanel_data()
{
    QTest::addColumn<QString>("name");  // the file saved to
    QTest::addColumn<QStringList>("cli");
    // Plain hex text needs no extra options; a .h target adds --c-array with the name taken from
    // chime.h.
    QTest::newRow("hex text") << "voice.txt" << QStringList{};
    QTest::newRow("C header") << "chime.h" << QStringList{"--c-array", "chime"};
}

void TestMorePanel::saveFromThePanel()
{
    QFETCH(QString, name);
    QFETCH(QStringList, cli);
    // Two folders, so the first proposal (the input's folder) and the later one (the folder saved
    // to last) can be told apart.
    CScratchDir in, out;
    QSettings settings(QString::fromStdString(in.Path("quavel.conf")), QSettings::IniFormat);
    const std::string input = in.Write("voice.wav", TenSecondStereo());
    CHarness h;
    h.dlg.SetSettings(&settings);
    h.Open();
    h.Load(input);
    const std::string target = out.Path(name.toStdString());
    h.Save(target);

    // The first time: the input's name as text in the input's folder, with the C header offered.
    const CFileRequest& request = h.chooser.requests.back();
    // Proposed name: the input's stem with .txt, in the input's folder.
    QCOMPARE(request.strInitialPath, QString::fromStdString(in.Path("voice.txt")));
    QCOMPARE(request.strFilter, QStringLiteral("Text files (*.txt)"));
    QCOMPARE(request.extraTypes.size(), std::size_t{1});
    QCOMPARE(request.extraTypes[0].first, QStringLiteral("C header (*.h)"));
    QCOMPARE(request.extraTypes[0].second, QStringLiteral("h"));
    QVERIFY2(h.messages.empty(), qPrintable(h.MessageTexts()));
    // 80000 records at 8000 Hz for ten seconds of input.
    QCOMPARE(h.Panel().Status(), QStringLiteral("%1: 80000 records, 8000 Hz").arg(name));

    // The command line in exact mode, with the row's extra options, must write the same bytes.
    std::vector<std::string> args{"convert", input, out.Path("cli"), "--exact"};
    for (const QString& a : cli)
        args.push_back(a.toStdString());
    QCOMPARE(RunCli(args).code, 0);
    // Byte-for-byte equality of the window's file and the command line's file.
    QVERIFY(ReadFile(target) == ReadFile(out.Path("cli")));

    // The next time: the folder saved to last.
    h.Save(out.Path("again.txt"));
    // The folder is the one saved to last, but the name is still built from the input.
    QCOMPARE(h.chooser.requests.back().strInitialPath, QString::fromStdString(out.Path("voice.txt")));
}

void TestMorePanel::highQualityLoadFailureIsShown()
{
    CScratchDir dir;
    CHarness h;
    h.Open();
    h.Panel().ModeBox()->setCurrentIndex(1);
    // A path that does not exist, loaded in High quality mode.
    h.Load(dir.Path("nowhere.flac"));
    // In High quality the file chooser offers the sound-file filter.
    QCOMPARE(h.chooser.requests.back().strFilter, QString::fromUtf8(text::kSoundFilter));
    QCOMPARE(h.messages.size(), std::size_t{1});
    // The one message starts with the failing path and ": ".
    QVERIFY(h.MessageTexts().startsWith(QString::fromStdString(dir.Path("nowhere.flac") + ": ")));
    // SAVE stays off after the failed load, and the dialog itself remains usable.
    QVERIFY(!h.Button(IDC_SAVE)->isEnabled());
    QVERIFY(h.dlg.isEnabled());
}

void TestMorePanel::highQualitySaveEqualsTheCommandLine_data()
{
    QTest::addColumn<QString>("input");  // "wav" or a format sox writes
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("dither");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<int>("fadeMs");
    QTest::addColumn<bool>("normalize");
    QTest::addColumn<int>("loudness");  // the item of the Loudness list: 0 off, then -23, -16, -13, -10 LUFS
    QTest::addColumn<QStringList>("cli");
    QTest::newRow("mono 16-bit 48 kHz, defaults") << "wav" << 0 << 0 << 0 << false << 0 << true << 0 << QStringList{};
    // The list indexes map to the options: channel 2 is right, dither 1 is none, format 2 is s16,
    // loudness 4 is −10.
    QTest::newRow("mono 16-bit 48 kHz, every choice")
        << "wav" << 2 << 1 << 2 << true << 20 << false << 4
        << QStringList{"--channel", "right", "--dither", "none", "--sample-format", "s16", "--trim-silence",
                       "--fade", "20", "--no-normalize", "--loudness", "-10"};
    // This row's input is made by sox, so the path read is FLAC.
    QTest::newRow("FLAC, s8, left") << "flac" << 1 << 0 << 1 << false << 0 << true << 0
                                    << QStringList{"--channel", "left", "--sample-format", "s8"};
    QTest::newRow("ima4, faded") << "wav" << 0 << 0 << 4 << false << 10 << true << 0
                                 << QStringList{"--sample-format", "ima4", "--fade", "10"};
    // The bare --loudness must give the same bytes as the list's item 3, which the column's note
    // gives as −13 LUFS.
    QTest::newRow("u8, loudness for speech") << "wav" << 0 << 0 << 0 << false << 0 << true << 3
                                             << QStringList{"--loudness"};
}

void TestMorePanel::highQualitySaveEqualsTheCommandLine()
{
    QFETCH(QString, input);
    QFETCH(int, channel);
    QFETCH(int, dither);
    QFETCH(int, format);
    QFETCH(bool, trim);
    QFETCH(int, fadeMs);
    QFETCH(bool, normalize);
    QFETCH(int, loudness);
    QFETCH(QStringList, cli);

    CScratchDir dir;
    // One second of 48 kHz mono 16-bit.
    std::string path = dir.Write("voice.wav", Mono16(48000, 48000));
    // Inputs other than WAV are converted by sox from that WAV; the row is skipped when sox cannot
    // write the format.
    if (input != "wav") {
        const std::string converted = dir.Path("voice." + input.toStdString());
        if (Spawn({"sox", path, converted}, {.strErr = NullDevice()}) != 0)
            QSKIP("sox cannot write this format here");
        path = converted;
    }
    CHarness h;
    h.Open();
    h.Panel().ModeBox()->setCurrentIndex(1);
    const QList<QComboBox*> combos = h.Panel().findChildren<QComboBox*>();
    QVERIFY(combos.size() >= 4);  // mode, channel, dither, format first, in that order
    combos[1]->setCurrentIndex(channel);
    combos[2]->setCurrentIndex(dither);
    combos[3]->setCurrentIndex(format);
    // The first checkbox is trim and the second is normalize, again by child order.
    h.Panel().findChildren<QCheckBox*>()[0]->setChecked(trim);
    h.Panel().findChildren<QCheckBox*>()[1]->setChecked(normalize);
    h.Panel().findChild<QSpinBox*>()->setValue(fadeMs);
    h.Panel().LoudnessBox()->setCurrentIndex(loudness);
    // Every choice is set before Load, so the load and the later save both see them.
    h.Load(path);
    QVERIFY2(h.messages.empty(), qPrintable(h.MessageTexts()));
    const std::string target = dir.Path("out.txt");
    h.Save(target);
    QVERIFY2(h.messages.empty(), qPrintable(h.MessageTexts()));

    // The same input through the command line in High quality, with the row's options.
    std::vector<std::string> args{"convert", path, dir.Path("cli.txt"), "--hq"};
    for (const QString& a : cli)
        args.push_back(a.toStdString());
    const CRun run = RunCli(args);
    QVERIFY2(run.code == 0, run.err.c_str());
    QVERIFY(ReadFile(target) == ReadFile(dir.Path("cli.txt")));
    // The C header too, its array named after the header's file.
    h.Save(dir.Path("out.h"));
    QVERIFY2(h.messages.empty(), qPrintable(h.MessageTexts()));
    args[2] = dir.Path("cli.h");
    args.push_back("--c-array=out");
    const CRun header = RunCli(args);
    QVERIFY2(header.code == 0, header.err.c_str());
    QVERIFY(ReadFile(dir.Path("out.h")) == ReadFile(dir.Path("cli.h")));
    // The waveform for the loaded file must arrive with a non-empty output.
    QVERIFY(h.WaitForWaveform());
    QVERIFY(h.Panel().View()->Result()->output.Size() > 0);
}

void TestMorePanel::headerBuiltForTheBoard_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<bool>("hq");
    QTest::addColumn<QString>("name");  // typed into the array name field; empty: the file's
    QTest::addColumn<bool>("progmem");
    QTest::newRow("Uno, exact") << "uno" << false << "" << true;
    QTest::newRow("Mega 2560, High quality, named") << "mega2560" << true << "chime_sound" << true;
    // An empty key selects no board; the command line then gets no --board, and the header has no
    // PROGMEM.
    QTest::newRow("no board") << "" << false << "" << false;
}

void TestMorePanel::headerBuiltForTheBoard()
{
    QFETCH(QString, board);
    QFETCH(bool, hq);
    QFETCH(QString, name);
    QFETCH(bool, progmem);
    // One folder each for the input, the window's output and the command line's output, so both
    // outputs can be named voice.h.
    CScratchDir in, win, cli;
    // High quality rows use 48 kHz mono 16-bit, which exact mode refuses
    // (exactRefusalShownOnLoad); exact rows use the one-second stereo, which stays under the Uno's
    // budget.
    const std::string input = in.Write("voice.wav", hq ? Mono16(48000, 48000) : ShortStereo());
    CHarness h;
    h.Open();
    h.Panel().ModeBox()->setCurrentIndex(hq ? 1 : 0);
    h.Panel().BoardBox()->setCurrentIndex(h.Panel().BoardBox()->findData(board));
    h.Panel().ArrayNameField()->setText(name);
    h.Load(input);
    h.Save(win.Path("voice.h"));
    QVERIFY2(h.messages.empty(), qPrintable(h.MessageTexts()));

    std::vector<std::string> args{"convert", input, cli.Path("voice.h"), hq ? "--hq" : "--exact"};
    if (!board.isEmpty())
        args.insert(args.end(), {"--board", board.toStdString()});
    if (!name.isEmpty())
        args.push_back("--c-array=" + name.toStdString());
    const CRun run = RunCli(args);
    QVERIFY2(run.code == 0, run.err.c_str());
    const std::string header = ReadFile(win.Path("voice.h"));
    // PROGMEM appears only when a board was chosen.
    QCOMPARE(header.find("PROGMEM") != std::string::npos, progmem);
    // The array is named by the field, or by the file's stem "voice" when the field is empty.
    QVERIFY(header.find((name.isEmpty() ? QStringLiteral("voice") : name).toStdString() + "[") != std::string::npos);
    QVERIFY(header == ReadFile(cli.Path("voice.h")));
}

void TestMorePanel::arrayNameCheckedBeforeTheSaveDialog()
{
    CScratchDir dir;
    CHarness h;
    h.Open();
    h.Load(dir.Write("voice.wav", ShortStereo()));
    // The number of chooser requests before the save; it must not grow.
    const std::size_t asked = h.chooser.requests.size();
    // "int" is a C keyword, not an allowed array name.
    h.Panel().ArrayNameField()->setText("int");
    h.Save(dir.Path("voice.h"));
    // Refused before the save dialog: no file request was made.
    QCOMPARE(h.chooser.requests.size(), asked);
    QVERIFY(!std::filesystem::exists(dir.Path("voice.h")));
    QVERIFY(h.Panel().Status().startsWith("Array name int: "));
    // The status goes on to give a reason after the name.
    QVERIFY(h.Panel().Status().size() > QStringLiteral("Array name int: ").size());
}

void TestMorePanel::overTheBudgetAsksFirst()
{
    CScratchDir dir;
    const std::string input = dir.Write("voice.wav", TenSecondStereo());
    CHarness h;
    h.Open();
    // Ten seconds at 8000 Hz is 80,000 bytes, over the Uno's 28,160.
    h.Panel().BoardBox()->setCurrentIndex(h.Panel().BoardBox()->findData("uno"));
    h.Load(input);
    {
        CAnswer no(QMessageBox::No);
        h.Save(dir.Path("voice.h"));
        // The question proposes No.
        QCOMPARE(no.defaultButton, QMessageBox::No);
        QVERIFY2(no.text.contains("over") || no.text.contains("budget"), qPrintable(no.text));
        // The question states the Uno's budget, 28,160 bytes.
        QVERIFY(no.text.contains("28,160"));
        QVERIFY(no.text.contains(" fits"));
    }
    // Answering No writes nothing.
    QVERIFY(!std::filesystem::exists(dir.Path("voice.h")));
    {
        CAnswer yes(QMessageBox::Yes);
        h.Save(dir.Path("voice.h"));
        // The question appears again on the second save; Yes lets it go through.
        QVERIFY(!yes.text.isEmpty());
    }
    QVERIFY2(h.messages.empty(), qPrintable(h.MessageTexts()));
    // The Uno header carries PROGMEM.
    QVERIFY(ReadFile(dir.Path("voice.h")).find("PROGMEM") != std::string::npos);
}

void TestMorePanel::previewWavBesideTheFile()
{
    CScratchDir in, out;
    const std::string input = in.Write("voice.wav", Mono16(48000, 48000));
    CHarness h;
    h.Open();
    h.Panel().ModeBox()->setCurrentIndex(1);
    // With the preview checked, saving chime.h also writes chime.wav beside it.
    h.Panel().PreviewCheck()->setChecked(true);
    h.Load(input);
    h.Save(out.Path("chime.h"));
    QVERIFY2(h.messages.empty(), qPrintable(h.MessageTexts()));
    // The command line writes its preview to the path given after --preview.
    const CRun run = RunCli({"convert", input, out.Path("cli.h"), "--hq", "--preview", out.Path("cli.wav")});
    QVERIFY2(run.code == 0, run.err.c_str());
    QVERIFY(!ReadFile(out.Path("chime.wav")).empty());
    // The preview is not empty and matches the command line's byte for byte.
    QVERIFY(ReadFile(out.Path("chime.wav")) == ReadFile(out.Path("cli.wav")));

    // Beside the input, named as it: refused before anything is written.
    const std::string before = ReadFile(input);
    // voice.txt's preview would be voice.wav, the input itself. The status names it, and neither
    // file is written or changed.
    h.Save(in.Path("voice.txt"));
    QVERIFY(h.Panel().Status().contains("voice.wav"));
    QVERIFY(!std::filesystem::exists(in.Path("voice.txt")));
    QVERIFY(ReadFile(input) == before);
    // Over another file: only when allowed.
    {
        // chime.wav already exists from the first save, so saving chime.txt asks before replacing
        // it; No leaves chime.txt unwritten.
        CAnswer no(QMessageBox::No);
        h.Save(out.Path("chime.txt"));
        QVERIFY(no.text.contains("chime.wav"));
    }
    QVERIFY(!std::filesystem::exists(out.Path("chime.txt")));
}

void TestMorePanel::exactRefusalShownOnLoad()
{
    CScratchDir dir;
    CHarness h;
    h.Open();
    // Mono 16-bit at 8000 Hz, a layout exact mode refuses.
    h.Load(dir.Write("mono16.wav", Mono16(8000, 8000)));
    QVERIFY(h.WaitForWaveform());
    const QString said = h.Panel().SizeText();
    // The size line becomes the refusal, and ends with the advice to switch to High quality.
    QVERIFY2(said.startsWith(QStringLiteral("Error num channel: mono 16-bit")), qPrintable(said));
    QVERIFY(said.endsWith(QStringLiteral("High quality converts it")));
    // The waveform result carries the same note as the size line.
    QCOMPARE(QString::fromStdString(h.Panel().View()->Result()->strNote), said);
    // SAVE says it before its dialog.
    const std::size_t asked = h.chooser.requests.size();
    h.Save(dir.Path("out.txt"));
    QCOMPARE(h.chooser.requests.size(), asked);
    // The message is the refusal text alone.
    QCOMPARE(h.MessageTexts(), QString::fromUtf8(text::kErrorNumChannel));
    QVERIFY(!std::filesystem::exists(dir.Path("out.txt")));
    // High quality converts it: the line is the size again.
    h.Panel().ModeBox()->setCurrentIndex(1);
    QVERIFY(h.WaitForLoad());
    QVERIFY(h.WaitForWaveform());
    QVERIFY2(h.Panel().SizeText().startsWith("Size: "), qPrintable(h.Panel().SizeText()));
}

void TestMorePanel::sizeLineWarnsWithItsAdvice()
{
    CScratchDir dir;
    CHarness h;
    h.Open();
    h.Load(dir.Write("ten.wav", TenSecondStereo()));
    QVERIFY(h.WaitForWaveform());
    QLabel* line = nullptr;
    // The label whose text is the size line; if several match, the last one found is kept.
    for (QLabel* l : h.Panel().findChildren<QLabel*>())
        if (l->text() == h.Panel().SizeText())
            line = l;
    QVERIFY(line);
    QVERIFY(line->wordWrap());
    // Its accessible name is the plain line while nothing is wrong.
    QCOMPARE(line->accessibleName(), h.Panel().SizeText());
    QVERIFY(h.Panel().AdviceText().isEmpty());
    QComboBox* board = h.Panel().BoardBox();
    board->setCurrentIndex(board->findData("uno"));
    // Over budget, the accessible name starts with "Warning: ".
    QCOMPARE(line->accessibleName(), QStringLiteral("Warning: ") + h.Panel().SizeText());
    // The same check the panel must make: this file, 10 s, 8000 Hz, 80000 samples, against the
    // Uno's budget.
    CBudgetCheck check;
    check.strFile = "ten.wav";
    check.dSeconds = 10;
    check.nRate = 8000;
    check.nSamples = 80000;
    check.nBudget = BoardBudget(*FindBoard("uno"));
    check.strBoard = "Uno";
    QCOMPARE(h.Panel().AdviceText(), QString::fromStdString(BudgetAdvice(check)));
    QVERIFY(!h.Panel().AdviceText().isEmpty());
    board->setCurrentIndex(board->findData("mega2560"));
    // The Mega fits the file, so the advice is empty and the warning prefix goes away.
    QVERIFY(h.Panel().AdviceText().isEmpty());
    QCOMPARE(line->accessibleName(), h.Panel().SizeText());
    board->setCurrentIndex(board->count() - 1);
    h.Panel().BudgetField()->setText("lots");
    // A budget that is not a number also warns.
    QVERIFY(line->accessibleName().startsWith("Warning: "));
}

void TestMorePanel::readoutAgrees_data()
{
    QTest::addColumn<bool>("hq");
    QTest::addColumn<int>("format");  // the panel's list: u8, s8, s16, ..., ima4
    QTest::addColumn<QString>("bits");  // the dialog's Output Bit per sample
    QTest::addColumn<QString>("dataSize");  // the input's samples' bytes: its data chunk
    // 44101 frames at 44100 Hz: the exact read-out's formula says one record fewer than it writes.
    QTest::newRow("exact, stereo 16-bit") << false << 0 << "8" << "176404";
    // One row per sample format. The bits field reads 16 only for S16, and 8 for every other
    // format.
    for (int f = 0; f < static_cast<int>(SampleFormats().size()); ++f)
        QTest::newRow(SampleFormats()[static_cast<std::size_t>(f)].pszName)
            << true << f << (SampleFormats()[static_cast<std::size_t>(f)].eFormat == ESampleFormat::S16 ? "16" : "8")
            << "88202";
}

// The dialog's fields and the panel say the same output, in either mode, by one rule.
void TestMorePanel::readoutAgrees()
{
    QFETCH(bool, hq);
    QFETCH(int, format);
    QFETCH(QString, bits);
    QFETCH(QString, dataSize);
    CScratchDir dir;
    // 44101 stereo frames of a sawtooth running from −10000 to 9900 in steps of 100.
    std::vector<std::int16_t> stereo(44101 * 2);
    for (std::size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = static_cast<std::int16_t>(i % 200 * 100 - 10000);
    // High quality reads 44101 mono frames; exact reads 44101 stereo frames, or 176404 bytes at 4
    // bytes a frame.
    const std::string input = dir.Write("voice.wav", hq ? Mono16(44100, 44101) : StereoWav(44100, stereo));
    CHarness h;
    h.Open();
    h.Panel().ModeBox()->setCurrentIndex(hq ? 1 : 0);
    h.Panel().findChildren<QComboBox*>()[3]->setCurrentIndex(format);
    h.Load(input);
    QVERIFY(h.WaitForWaveform());
    QString size = h.Panel().SizeText();
    // Strips "Size: " (6 characters) up to " bytes", and drops the commas: "Size: 80,000 bytes"
    // becomes "80000".
    size = size.mid(6, size.indexOf(" bytes") - 6).remove(',');
    // The dialog's output-size field must give the panel's number.
    QCOMPARE(h.Text(IDC_OUTPUT_SIZE), size);
    QCOMPARE(qobject_cast<QComboBox*>(ui::DlgItem(h.dlg, IDC_TARGET_BITS))->currentText(), bits);
    // The input's data, as the exact conversion reads it, and the bits a sample; the coding's name
    // is the panel's.
    QCOMPARE(h.Text(IDC_DATA_SIZE), dataSize);
    QCOMPARE(h.Text(IDC_BITS), QStringLiteral("16"));
    // Only High quality names the source's format; exact leaves it empty.
    QCOMPARE(h.Panel().SourceFormat(), hq ? QStringLiteral("Source: WAV, 16-bit PCM") : QString());
}

// Builds the application object and runs every test slot of TestMorePanel.
QTEST_MAIN(TestMorePanel)
#include "test_more_panel.moc"
