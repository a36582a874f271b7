// Takes docs/screenshot.png: the real dialog, on the display it is given (Xvfb), with a 10-second
// stereo recording loaded; with a second name, the about box too. With --more SOUND, takes
// docs/screenshot-more.png instead: the More panel open, SOUND loaded in High quality, both
// waveforms drawn. Run by `make screenshot`.
#include "res/FaultText.h"
#include "support/WavBuilder.h"

#include "app/QuavelApp.h"
#include "ui/AboutDlg.h"
#include "ui/MorePanel.h"
#include "ui/QuavelDlg.h"
#include "ui/WaveformJobs.h"
#include "ui/WaveformView.h"

#include <QComboBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

class CFixedChooser : public quavel::ui::IFileChooser {
public:
    explicit CFixedChooser(std::string path) : m_path(std::move(path)) {}
    bool Choose(QWidget*, const quavel::ui::CFileRequest&, std::string& path) override
    {
        path = m_path;
        return true;
    }

private:
    std::string m_path;
};

bool Shoot(QWidget& window, const char* path)
{
    // A window manager frames the window a moment after it is shown; without one there is no
    // frame to wait for.
    if (!QTest::qWaitForWindowActive(&window, 2000))
        std::fprintf(stderr, "quavel-screenshot: no window manager activated the window\n");
    QTest::qWait(500);
    // The frame too, where a window manager draws one.
    const QRect frame = window.frameGeometry();
    QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (!shot.save(QString::fromLocal8Bit(path))) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // --more SOUND: the panel's picture, of a copy of SOUND.
    const char* sound = nullptr;
    if (argc > 2 && std::string_view(argv[1]) == "--more") {
        sound = argv[2];
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: quavel-screenshot OUTPUT.png [ABOUT.png]\n"
                             "       quavel-screenshot --more SOUND MORE.png\n");
        return 2;
    }
    quavel::app::CQuavelApp app(argc, argv);
    // A plain folder name rather than a scratch folder's random one: the path shows in the picture.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quavel";
    std::filesystem::create_directories(folder);
    const std::string wav = (folder / "voice.wav").string();
    if (sound) {
        std::error_code ec;
        if (!std::filesystem::copy_file(sound, wav, std::filesystem::copy_options::overwrite_existing, ec)) {
            std::fprintf(stderr, "cannot copy %s to %s: %s\n", sound, wav.c_str(), ec.message().c_str());
            return 1;
        }
    } else {
        const quavel::test::Bytes bytes = quavel::test::TenSecondStereo();
        std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    struct CRemove {
        std::string path;
        ~CRemove()
        {
            std::error_code ec;
            std::filesystem::remove(path, ec);
            std::filesystem::remove(std::filesystem::path(path).parent_path(), ec);  // only if empty
        }
    } remove{wav};
    CFixedChooser chooser(wav);
    quavel::ui::CQuavelDlg dlg(chooser, [](const quavel::CMessage& m) { std::fprintf(stderr, "%s\n", quavel::MessageText(m).c_str()); });
    if (sound) {
        dlg.SetMoreOpen(true);
        dlg.Panel()->ModeBox()->setCurrentIndex(1);
        QComboBox* board = dlg.Panel()->BoardBox();
        board->setCurrentIndex(board->findData(QStringLiteral("uno")));
    }
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return 1;
    dlg.OnBnClickedLoad();
    if (!QTest::qWaitFor([&dlg] { return !dlg.Loading(); }, 30000)) {
        std::fprintf(stderr, "quavel-screenshot: the file did not load\n");
        return 1;
    }
    if (sound) {
        const bool drawn = QTest::qWaitFor([&dlg] {
            const quavel::ui::CWaveformResult* r = dlg.Panel()->View()->Result();
            return r && r->nId == dlg.Jobs()->Latest();
        }, 30000);
        if (!drawn) {
            std::fprintf(stderr, "quavel-screenshot: the waveform did not come\n");
            return 1;
        }
    }
    if (!Shoot(dlg, argv[1]))
        return 1;
    if (argc > 2) {
        quavel::ui::CAboutDlg about(dlg.windowIcon(), &dlg);
        about.show();
        if (!QTest::qWaitForWindowExposed(&about) || !Shoot(about, argv[2]))
            return 1;
    }
    return 0;
}
