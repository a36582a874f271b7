// The dialog's More panel: its button, its choices kept, the waveform that follows every change,
// playing, and files dropped on the window.
#include "ui/QuavelDlg.h"

#include "convert/SinkChain.h"
#include "output/Budget.h"
#include "output/CName.h"
#include "res/FaultText.h"
#include "res/Strings.h"
#include "ui/DialogBuilder.h"
#include "ui/MorePanel.h"
#include "ui/AudioPlayer.h"
#include "ui/WaveformJobs.h"
#include "ui/WaveformView.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>

#include <algorithm>
#include <filesystem>

namespace quavel::ui {
namespace {

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Where the More button sits: in the free space right of OK, on its line (dialog units).
constexpr int kMoreX = 200, kMoreY = 347, kMoreCx = 66, kMoreCy = 20;

// The output checked against a budget, from the conversion's count (it may read the whole source).
std::optional<CBudgetCheck> CountedOutput(IConversion& conversion, const std::string& source)
{
    const std::optional<std::uint64_t> samples = conversion.Count();
    const std::int32_t rate = conversion.Options().Rate();
    if (!samples || rate <= 0)
        return std::nullopt;
    CBudgetCheck c;
    c.strFile = std::filesystem::path(source).filename().string();
    c.dSeconds = static_cast<double>(*samples) / rate;
    c.nRate = rate;
    c.eFormat = conversion.Format();
    c.nSamples = *samples;
    return c;
}

bool SameFile(const QFileInfo& a, const QFileInfo& b)
{
    return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

}  // namespace

void CQuavelDlg::BuildPanel()
{
    m_sizeTemplate = size();
    const CDialogUnits du(font());
    m_btnMore = new QPushButton(Text(text::kMoreButton), this);
    m_btnMore->setObjectName(QStringLiteral("more"));
    m_btnMore->setAccessibleName(Text(text::kMoreButton));
    m_btnMore->setCheckable(true);
    m_btnMore->setAutoDefault(false);
    m_btnMore->setGeometry(du.Rect(kMoreX, kMoreY, kMoreCx, kMoreCy));

    m_pPanel = new CMorePanel(this);
    m_pPanel->setObjectName(QStringLiteral("morePanel"));
    m_pPanel->hide();
    m_pJobs = new CWaveformJobs(this);
    m_pPlayer = new CAudioPlayer(this);

    connect(m_btnMore, &QPushButton::toggled, this, &CQuavelDlg::SetMoreOpen);
    connect(m_pPanel, &CMorePanel::ModeChanged, this, &CQuavelDlg::OnModeChanged);
    connect(m_pPanel, &CMorePanel::ChoicesChanged, this, &CQuavelDlg::OnChoicesChanged);
    connect(m_pPanel, &CMorePanel::BudgetChanged, this, &CQuavelDlg::StoreSettings);
    connect(m_pJobs, &CWaveformJobs::Ready, this, &CQuavelDlg::OnWaveformReady);
    connect(m_pJobs, &CWaveformJobs::Loaded, this, &CQuavelDlg::OnLoaded);
    connect(m_pPlayer, &CAudioPlayer::StateChanged, this, &CQuavelDlg::ShowPlayable);
    connect(m_pPlayer, &CAudioPlayer::Position, this, [this](double seconds) {
        m_pPanel->View()->SetPlayhead(seconds < 0.0 ? -1.0 : m_dPlayOrigin + seconds);
    });
    connect(m_pPanel->PlaySourceButton(), &QPushButton::clicked, this, [this] {
        if (!m_pShown)
            return;
        m_dPlayOrigin = 0.0;
        // A long source is kept only as its shape: it is read again to be played.
        if (m_pShown->source.Exact())
            m_pPlayer->Play(m_pShown->source.Samples(), m_pShown->nSourceRate);
        else
            m_pJobs->ReadToPlay(m_pShown->request, m_pShown->nSourceRate);
    });
    connect(m_pJobs, &CWaveformJobs::ReadyToPlay, m_pPlayer, &CAudioPlayer::PlayPcm);
    connect(m_pPanel->PlayResultButton(), &QPushButton::clicked, this, [this] {
        if (!m_pShown)
            return;
        // The result starts on the source's time axis after what trimming cut.
        m_dPlayOrigin = m_pShown->nOutputRate > 0 ? static_cast<double>(m_pShown->nOutputOffset) / m_pShown->nOutputRate : 0.0;
        // A long output is kept only as its shape too: it is made again to be played.
        if (m_pShown->output.Exact())
            m_pPlayer->Play(m_pShown->output.Samples(), m_pShown->nOutputRate);
        else
            m_pJobs->ConvertToPlay(m_pShown->request);
    });
    connect(m_pPanel->StopButton(), &QPushButton::clicked, this, [this] {
        m_pJobs->CancelRead();
        m_pPlayer->Stop();
    });
    ShowPlayable();
    setAcceptDrops(true);
}

// Nothing read back is a person's change: with the panel's and the button's signals held, no
// restored choice stores the others before they are restored too.
void CQuavelDlg::SetSettings(QSettings* settings)
{
    m_pSettings = settings;
    if (!m_pSettings)
        return;
    {
        const QSignalBlocker quietPanel(m_pPanel);
        const QSignalBlocker quietMore(m_btnMore);
        m_pPanel->Restore(*m_pSettings);
        m_btnMore->setChecked(m_pSettings->value(QStringLiteral("more/open"), false).toBool());
    }
    ShowMoreOpen(m_btnMore->isChecked());
    RestorePlace();
    ShowTargetRate();
    ShowModeInTitle();
    if (!m_strSourcePath.empty())
        LoadFile(m_strSourcePath);
}

void CQuavelDlg::StoreSettings()
{
    if (!m_pSettings)
        return;
    m_pSettings->setValue(QStringLiteral("more/open"), m_btnMore->isChecked());
    m_pPanel->Store(*m_pSettings);
    m_pSettings->sync();
}

void CQuavelDlg::SetMoreOpen(bool bOpen)
{
    if (m_btnMore->isChecked() != bOpen) {
        m_btnMore->setChecked(bOpen);  // comes back here through toggled
        return;
    }
    ShowMoreOpen(bOpen);
    StoreSettings();
    RequestWaveform();
}

// Another mode reads the file anew, as LOAD in that mode would.
void CQuavelDlg::OnModeChanged()
{
    StoreSettings();
    ShowModeInTitle();
    if (!m_strSourcePath.empty())
        LoadFile(m_strSourcePath);
    else
        RequestWaveform();
}

void CQuavelDlg::OnChoicesChanged()
{
    StoreSettings();
    ShowModeInTitle();
    if (IsFiltered())
        RequestWaveform();
}

// The waveform and, in High quality, the output size follow every change. With the panel
// closed in Exact nothing is computed: the dialog is the template's alone.
void CQuavelDlg::RequestWaveform()
{
    m_pPanel->SetSourceFormat(Loaded() ? QString::fromStdString(m_pConversion->Facts().strFormat) : QString());
    // The dialog's Output Bit per sample follows the sample format: 16 for s16; 8 for the others,
    // ima4's two codes a byte among them (the field offers 8 and 16 only).
    if (IsFiltered())
        m_comboBits->setCurrentIndex(FormatInfo(m_pPanel->FilteredOptions(m_nTargetRate).eFormat).nBitsPerSample == 16 ? 1 : 0);
    if (m_strSourcePath.empty() || !Loaded() || (!m_btnMore->isChecked() && !IsFiltered())) {
        m_pJobs->Cancel();
        m_pShown.reset();
        m_pPanel->View()->Clear();
        m_pPanel->SetOutput(std::nullopt);
        m_pPanel->SetRefusal(QString());
        ShowOutputReadout();  // the template's own again
        ShowPlayable();
        return;
    }
    CWaveformRequest request;
    request.strPath = m_strSourcePath;
    request.eMode = Mode();
    request.options = Options();
    m_pJobs->Request(std::move(request));
    m_pPanel->View()->SetBusy(true);
}

void CQuavelDlg::OnWaveformReady(const std::shared_ptr<const CWaveformResult>& result)
{
    m_pShown = result;
    // A file the exact conversion refuses: why, and what does convert it, where the waveform of
    // the output would be and in the size line.
    QString refusal;
    if (const CFault refused = m_pConversion ? m_pConversion->Refusal() : CFault{};
        refused.eFault == EFault::ErrorNumChannel) {
        refusal = Text(text::kExactRefuses).arg(Text(text::kErrorNumChannel), QString::fromStdString(ExactProblemText(refused.exact)));
        auto noted = std::make_shared<CWaveformResult>(*result);
        noted->strNote = refusal.toStdString();
        m_pShown = noted;
    }
    m_pPanel->SetRefusal(refusal);
    m_pPanel->View()->SetResult(m_pShown);
    const std::size_t samples = result->output.Size();
    if (samples == 0 || result->nOutputRate <= 0) {
        m_pPanel->SetOutput(std::nullopt);
    } else {
        CBudgetCheck output;
        output.strFile = std::filesystem::path(m_strSourcePath).filename().string();
        output.dSeconds = static_cast<double>(samples) / result->nOutputRate;
        output.nRate = result->nOutputRate;
        output.eFormat = result->eOutputFormat;
        output.nSamples = samples;
        m_pPanel->SetOutput(output);
    }
    // With the waveform computed, the Output Size is the count SAVE writes, as the size line's (the
    // exact read-out's formula can differ by one).
    if (samples > 0 && m_pConversion) {
        m_editOutputSize->setText(QString::number(result->nOutputBytes));
        m_editOutputSize->setCursorPosition(0);
    }
    ShowPlayable();
}

// What can be known before the Save dialog is said before it: a file the mode refuses (the
// conversion's own message), an array name that would not build.
bool CQuavelDlg::PanelAllowsSave()
{
    if (m_pConversion->RefusesSource()) {
        RunConversion(*m_pConversion, COutputSpec{});
        return false;
    }
    if (const QString problem = m_pPanel->ArrayNameProblem(); !problem.isEmpty()) {
        m_pPanel->SetStatus(problem);
        return false;
    }
    return true;
}

// The header as the command line's --board builds it, the name typed or the header's file's, the
// budget in force (over it only once the person has said so: the core's advice asks), and the
// preview WAV beside the file, never over the input or the file saved, over another only when
// allowed.
bool CQuavelDlg::PanelOutputSpec(COutputSpec& spec)
{
    const QFileInfo saved(FromPath(spec.strPath));
    spec.bCArray = saved.suffix() == QStringLiteral("h");
    spec.strArrayName = m_pPanel->ArrayName().isEmpty() ? CNameFromFileName(spec.strPath) : m_pPanel->ArrayName().toStdString();
    spec.strSourceName = m_strSourcePath;
    if (const CBoard* board = m_pPanel->Board()) {
        spec.bProgmem = BuildFor(*board).bProgmem;
        spec.strBoard = board->pszName;
    }
    spec.nBudget = m_pPanel->Budget();
    if (spec.nBudget) {
        // The waveform's count when it is the latest; otherwise the conversion counts.
        std::optional<CBudgetCheck> check = m_pShown && m_pShown->nId == m_pJobs->Latest() ? m_pPanel->BudgetCheck()
                                                                                           : std::nullopt;
        if (!check && (check = CountedOutput(*m_pConversion, m_strSourcePath))) {
            check->nBudget = *spec.nBudget;
            check->strBoard = spec.strBoard;
        }
        if (const std::optional<std::string> over = check ? OverBudgetMessage(*check) : std::nullopt) {
            if (!AskYesNo(this, Text(text::kOverBudgetAsk).arg(QString::fromStdString(*over))))
                return false;
            spec.nBudget.reset();
        }
    }
    if (m_pPanel->SavesPreview()) {
        const QFileInfo preview(saved.dir().filePath(saved.completeBaseName() + QStringLiteral(".wav")));
        if (SameFile(preview, QFileInfo(FromPath(m_strSourcePath))) || preview.absoluteFilePath() == saved.absoluteFilePath()) {
            m_pPanel->SetStatus(Text(text::kPreviewClash).arg(preview.fileName()));
            return false;
        }
        if (preview.exists() && !AskYesNo(this, Text(text::kPreviewReplace).arg(preview.fileName())))
            return false;
        spec.strPreview = ToPath(preview.filePath());
    }
    return true;
}

void CQuavelDlg::ShowPlayable()
{
    if (!m_pPlayer->Available()) {
        m_pPanel->SetPlayable(false, m_pPlayer->UnavailableReason());
        return;
    }
    m_pPanel->SetPlayable(true, QString());
    m_pPanel->PlaySourceButton()->setEnabled(m_pShown && m_pShown->source.Size() > 0);
    m_pPanel->PlayResultButton()->setEnabled(m_pShown && m_pShown->output.Size() > 0);
    m_pPanel->StopButton()->setEnabled(m_pPlayer->Playing());
}

void CQuavelDlg::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().constFirst().isLocalFile())
        event->acceptProposedAction();
}

void CQuavelDlg::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    LoadFile(ToPath(files.constFirst()));
    if (files.size() > 1)
        m_pPanel->SetStatus(Text(text::kDroppedSeveral).arg(files.size()).arg(QFileInfo(files.constFirst()).fileName()));
}

}  // namespace quavel::ui
