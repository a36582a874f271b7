#include "ui/QuavelDlg.h"

#include "export/Export.h"
#include "output/CArray.h"
#include "output/CName.h"
#include "pipeline/SoundReadout.h"
#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "res/Strings.h"
#include "ui/AboutDlg.h"
#include "ui/DialogBuilder.h"
#include "ui/MorePanel.h"
#include "ui/Player.h"
#include "ui/SaveProgress.h"
#include "ui/UpDownSpinBox.h"
#include "ui/WaveformJobs.h"
#include "ui/WaveformView.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>

#include <filesystem>

namespace quavel::ui {
namespace {

template <typename T>
T* Control(const CControlMap& controls, int nId)
{
    auto it = controls.find(nId);
    return it == controls.end() ? nullptr : qobject_cast<T*>(it->second);
}

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

void SetText(QLineEdit* edit, const std::string& text)
{
    edit->setText(QString::fromStdString(text));
    edit->setCursorPosition(0);
}

// Where the More button sits: in the free space right of OK, on its line (dialog units).
constexpr int kMoreX = 200, kMoreY = 347, kMoreCx = 66, kMoreCy = 20;
// The panel's width in dialog units.
constexpr int kPanelCx = 300;

}  // namespace

QIcon QuavelIcon()
{
    QIcon icon;
    for (int side : {16, 24, 32, 48})
        icon.addFile(QStringLiteral(":/icons/quavel-%1.png").arg(side), QSize(side, side));
    return icon;
}

CQuavelDlg::CQuavelDlg(IFileChooser& chooser, MessageFn message, QWidget* parent)
    : QDialog(parent),
      m_chooser(chooser),
      m_pfnMessage(std::move(message)),
      m_messageScope([this](const CMessage& msg) { m_pfnMessage(msg); }),
      m_hIcon(QuavelIcon())
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const CControlMap controls = BuildDialog(*this, res::QuavelDialogTemplate(), m_hIcon);
    DoDataExchange(controls);

    connect(Control<QPushButton>(controls, res::IDC_LOAD), &QPushButton::clicked, this, &CQuavelDlg::OnBnClickedLoad);
    connect(Control<QPushButton>(controls, res::IDOK), &QPushButton::clicked, this, &CQuavelDlg::OnBnClickedOk);
    connect(m_btnSave, &QPushButton::clicked, this, &CQuavelDlg::OnBnClickedSave);
    connect(m_spinTargetRate, &CUpDownSpinBox::deltaPos, this, &CQuavelDlg::OnDeltaposTargetRateSpin);
    connect(m_editTargetRate, &QSpinBox::valueChanged, this, &CQuavelDlg::OnTargetRateEdited);
    new QShortcut(QKeySequence::HelpContents, this, this, &CQuavelDlg::OnHelp);
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        QWidget* at = focusWidget() ? focusWidget() : this;
        ShowSystemMenu(at->mapToGlobal(QPoint(0, at->height())));
    });

    OnInitDialog();
    BuildPanel();
}

CQuavelDlg::~CQuavelDlg()
{
    OnDestroy();
}

// Binds each control member to its dialog item.
void CQuavelDlg::DoDataExchange(const CControlMap& controls)
{
    m_editPath = Control<QLineEdit>(controls, res::IDC_PATH);
    m_editSampleRate = Control<QLineEdit>(controls, res::IDC_SAMPLE_RATE);
    m_editChannels = Control<QLineEdit>(controls, res::IDC_CHANNELS);
    m_editBits = Control<QLineEdit>(controls, res::IDC_BITS);
    m_editDataSize = Control<QLineEdit>(controls, res::IDC_DATA_SIZE);
    m_editLength = Control<QLineEdit>(controls, res::IDC_LENGTH);
    m_editTargetRate = Control<CUpDownSpinBox>(controls, res::IDC_TARGET_RATE);
    m_spinTargetRate = Control<CUpDownSpinBox>(controls, res::IDC_TARGET_RATE_SPIN);
    m_comboChannels = Control<QComboBox>(controls, res::IDC_TARGET_CHANNELS);
    m_comboBits = Control<QComboBox>(controls, res::IDC_TARGET_BITS);
    m_editOutputSize = Control<QLineEdit>(controls, res::IDC_OUTPUT_SIZE);
    m_editPeriod = Control<QLineEdit>(controls, res::IDC_SAMPLE_PERIOD);
    m_btnSave = Control<QPushButton>(controls, res::IDC_SAVE);
}

bool CQuavelDlg::OnInitDialog()
{
    // The about entry, where a title-bar menu would hold it: a menu on the dialog itself.
    m_menuSystem = new QMenu(this);
    m_menuSystem->addAction(Text(text::kCloseMenu), this, &QDialog::reject);
    m_menuSystem->addSeparator();
    QAction* about = m_menuSystem->addAction(Text(text::kAboutMenu));
    connect(about, &QAction::triggered, this, [this] { OnSysCommand(res::IDM_ABOUTBOX); });

    setWindowIcon(m_hIcon);
    m_pWaveFile.reset();

    m_comboChannels->addItem(QStringLiteral("1"));
    m_comboChannels->addItem(QStringLiteral("2"));
    m_nTargetChannels = 1;
    m_comboChannels->setCurrentIndex(m_nTargetChannels - 1);
    m_comboBits->addItem(QStringLiteral("8"));
    m_comboBits->addItem(QStringLiteral("16"));
    m_nTargetBits = 8;
    m_comboBits->setCurrentIndex(0);

    m_nTargetRate = kDefaultTargetRate;
    ShowTargetRate();
    // Nothing to step or save until a file is loaded.
    m_editTargetRate->setReadOnly(true);
    m_btnSave->setEnabled(false);
    return true;
}

void CQuavelDlg::OnBnClickedLoad()
{
    std::string path;
    if (!ChooseWaveFile(path))
        return;
    LoadFile(path);
}

void CQuavelDlg::LoadFile(const std::string& path)
{
    m_editPath->setText(FromPath(path));
    m_editPath->setCursorPosition(0);
    m_strSourcePath = path;
    m_pJobs->CancelRead();
    m_pPlayer->Stop();
    m_pPanel->SetStatus(QString());
    if (IsHq())
        LoadSound(path);
    else
        LoadWaveFile(path);
    RequestWaveform();
}

int CQuavelDlg::ChooseWaveFile(std::string& path)
{
    CFileRequest request{CFileRequest::Open, Text(IsHq() ? text::kSoundFilter : text::kWavFilter),
                         QStringLiteral("wav")};
    return m_chooser.Choose(this, request, path) ? 1 : 0;
}

int CQuavelDlg::ChooseTextFile(std::string& path)
{
    CFileRequest request{CFileRequest::Save, Text(text::kTextFilter), QStringLiteral("txt")};
    if (m_btnMore->isChecked()) {
        // The input's name as text, in the folder saved to last (at first: the input's own).
        const QFileInfo input(FromPath(m_strSourcePath));
        QString folder = m_pSettings ? m_pSettings->value(QStringLiteral("save/lastFolder")).toString() : QString();
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = input.absolutePath();
        request.strInitialPath = QDir(folder).filePath(input.completeBaseName() + QStringLiteral(".txt"));
        request.extraTypes.push_back({Text(text::kHeaderFilter), QStringLiteral("h")});
    }
    return m_chooser.Choose(this, request, path) ? 1 : 0;
}

void CQuavelDlg::LoadWaveFile(const std::string& path)
{
    if (m_pWaveFile) {
        m_pWaveFile->Close();
        m_pWaveFile.reset();
    }
    m_pWaveFile = std::make_unique<CWaveFile>();
    // A failed open has told the user why; the read-out then shows the empty format.
    m_pWaveFile->Open(path);

    m_nTargetRate = kDefaultTargetRate;
    m_comboChannels->setCurrentIndex(m_nTargetChannels - 1);
    m_nTargetBits = 8;
    m_comboBits->setCurrentIndex(0);

    m_soundInfo.reset();
    const CReadout r = MakeReadout(*m_pWaveFile, Target());
    SetText(m_editSampleRate, r.strSampleRate);
    SetText(m_editChannels, r.strChannels);
    SetText(m_editBits, r.strBits);
    SetText(m_editDataSize, r.strDataSize);
    SetText(m_editLength, r.strLength);
    m_editTargetRate->setReadOnly(false);
    m_btnSave->setEnabled(true);
    ShowTargetRate();
    ShowOutputReadout();
}

// High quality: whatever libsndfile reads; the read-out is what it reports, the output size
// comes with the waveform's work, which runs the conversion itself.
void CQuavelDlg::LoadSound(const std::string& path)
{
    if (m_pWaveFile) {
        m_pWaveFile->Close();
        m_pWaveFile.reset();
    }
    m_soundInfo.reset();
    m_nTargetRate = kDefaultTargetRate;
    CSoundInfo info;
    std::string error;
    if (ProbeSound(path, info, error))
        m_soundInfo = info;
    else
        QuavelMessageBox(FormatText(text::kSoundLoadFailed, path, error));
    std::error_code ec;
    const std::uintmax_t bytes = m_soundInfo ? std::filesystem::file_size(path, ec) : 0;
    const CReadout r = MakeSoundReadout(m_soundInfo.value_or(CSoundInfo{}), ec ? 0 : bytes, m_nTargetRate);
    SetText(m_editSampleRate, r.strSampleRate);
    SetText(m_editChannels, r.strChannels);
    SetText(m_editBits, r.strBits);
    SetText(m_editDataSize, r.strDataSize);
    SetText(m_editLength, r.strLength);
    m_editTargetRate->setReadOnly(!m_soundInfo);
    m_btnSave->setEnabled(m_soundInfo.has_value());
    ShowTargetRate();
    ShowOutputReadout();
}

bool CQuavelDlg::Loaded() const
{
    return m_pWaveFile != nullptr || m_soundInfo.has_value();
}

bool CQuavelDlg::IsHq() const
{
    return m_pPanel && m_pPanel->IsHq();
}

CRateRange CQuavelDlg::RateRange() const
{
    return IsHq() ? HqRateRange() : TargetRateRange(m_pWaveFile.get());
}

void CQuavelDlg::OnDeltaposTargetRateSpin(int iDelta)
{
    if (!Loaded())
        return;
    m_nTargetRate = RateRange().Step(m_nTargetRate, iDelta);
    ShowTargetRate();
    ShowOutputReadout();
    RequestWaveform();
}

// A rate typed into the field counts once confirmed (Enter, or leaving the field), if the file
// allows it; otherwise the field goes back to the rate in force.
void CQuavelDlg::OnTargetRateEdited(int nValue)
{
    if (Loaded() && RateRange().Allows(nValue) && nValue != m_nTargetRate) {
        m_nTargetRate = nValue;
        ShowOutputReadout();
        RequestWaveform();
    }
    ShowTargetRate();
}

void CQuavelDlg::ShowTargetRate()
{
    const CRateRange range = RateRange();
    m_spinTargetRate->SetRangeAndPos(range.nMin, range.nMax, m_nTargetRate);
    m_spinTargetRate->SetStepsEnabled(range.Step(m_nTargetRate, 1) != m_nTargetRate,
                                      range.Step(m_nTargetRate, -1) != m_nTargetRate);
}

void CQuavelDlg::ShowOutputReadout()
{
    if (m_pWaveFile) {
        const CReadout r = MakeReadout(*m_pWaveFile, Target());
        SetText(m_editOutputSize, r.strOutputSize);
        SetText(m_editPeriod, r.strPeriod);
        return;
    }
    // High quality: the size is known once the conversion has run (OnWaveformReady).
    SetText(m_editOutputSize, std::string());
    SetText(m_editPeriod, std::to_string(SamplePeriod(m_nTargetRate)));
}

void CQuavelDlg::OnBnClickedSave()
{
    if (!Loaded())
        return;
    std::string path;
    if (!ChooseTextFile(path))
        return;
    CSaveProgress progress(this, Text(text::kSaving).arg(FromPath(path)), m_nProgressDelayMs);
    if (!m_btnMore->isChecked() && !IsHq()) {
        SaveHexText(*m_pWaveFile, Target(), path, progress.Callback());
        return;
    }
    std::uint64_t records = 0;
    if (SaveFromPanel(path, progress.Callback(), records) != EExportResult::Written)
        return;
    const QFileInfo saved(FromPath(path));
    m_pPanel->SetStatus(Text(text::kSavedStatus).arg(saved.fileName()).arg(records).arg(m_nTargetRate));
    if (m_pSettings) {
        m_pSettings->setValue(QStringLiteral("save/lastFolder"), saved.absolutePath());
        m_pSettings->sync();
    }
}

// SAVE with the panel's choices: hex text, or the C header where the name ends in .h, from the
// exact conversion or the filtered one.
EExportResult CQuavelDlg::SaveFromPanel(const std::string& path, const ExportProgress& progress,
                                        std::uint64_t& records)
{
    const bool header = QFileInfo(FromPath(path)).suffix() == QStringLiteral("h");
    const std::string name = CNameFromFileName(path);
    CTextOutput out;
    if (!out.OpenFile(path, m_pWaveFile ? m_pWaveFile->m_hmmio.get() : nullptr))
        return EExportResult::OpenFailed;
    std::optional<CHexTextSink> hex;
    std::optional<CCArraySink> array;
    ISampleSink* sink = nullptr;
    if (!header) {
        sink = &hex.emplace(out);
    } else if (m_pWaveFile) {
        sink = &array.emplace(out, CArrayFormatFor(*m_pWaveFile, m_nTargetRate, name));
    } else {
        sink = &array.emplace(out, HqArrayFormat(*m_soundInfo, m_strSourcePath, m_pPanel->HqOptions(m_nTargetRate), name));
    }
    CCountingSink counting(*sink);
    const EExportResult result = m_pWaveFile
                                     ? SaveSamples(*m_pWaveFile, Target(), counting, progress)
                                     : ConvertHq(m_strSourcePath, m_pPanel->HqOptions(m_nTargetRate), counting, progress);
    records = counting.Bytes();
    return result;
}

void CQuavelDlg::OnBnClickedOk()
{
    accept();
}

void CQuavelDlg::OnSysCommand(int nID)
{
    if ((nID & 0xFFF0) == res::IDM_ABOUTBOX) {
        CAboutDlg about(m_hIcon, this);
        about.exec();
    }
}

void CQuavelDlg::OnHelp()
{
    QuavelMessageBox(text::kHelpFailed);
}

void CQuavelDlg::contextMenuEvent(QContextMenuEvent* event)
{
    ShowSystemMenu(event->globalPos());
}

void CQuavelDlg::ShowSystemMenu(const QPoint& globalPos)
{
    m_menuSystem->exec(globalPos);
}

void CQuavelDlg::OnDestroy()
{
    m_pJobs->Cancel();
    m_pJobs->CancelRead();
    m_pJobs->Wait();
    m_pPlayer->Stop();
    if (m_pWaveFile) {
        m_pWaveFile->Close();
        m_pWaveFile.reset();
    }
}

TargetFormat CQuavelDlg::Target() const
{
    return TargetFormat{m_nTargetChannels, m_nTargetBits, m_nTargetRate};
}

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
    m_pPanel->setGeometry(m_sizeTemplate.width(), 0, du.X(kPanelCx), m_sizeTemplate.height());
    m_pPanel->hide();
    m_pJobs = new CWaveformJobs(this);
    m_pPlayer = new CPlayer(this);

    connect(m_btnMore, &QPushButton::toggled, this, &CQuavelDlg::SetMoreOpen);
    connect(m_pPanel, &CMorePanel::ModeChanged, this, &CQuavelDlg::OnModeChanged);
    connect(m_pPanel, &CMorePanel::ChoicesChanged, this, &CQuavelDlg::OnChoicesChanged);
    connect(m_pPanel, &CMorePanel::BudgetChanged, this, &CQuavelDlg::StoreSettings);
    connect(m_pJobs, &CWaveformJobs::Ready, this, &CQuavelDlg::OnWaveformReady);
    connect(m_pPlayer, &CPlayer::StateChanged, this, &CQuavelDlg::ShowPlayable);
    connect(m_pPanel->PlaySourceButton(), &QPushButton::clicked, this, [this] {
        if (!m_pShown)
            return;
        // A long source is kept only as its shape: it is read again to be played.
        if (m_pShown->source.Exact())
            m_pPlayer->Play(m_pShown->source.Samples(), m_pShown->nSourceRate);
        else
            m_pJobs->ReadToPlay(m_pShown->request, m_pShown->nSourceRate);
    });
    connect(m_pJobs, &CWaveformJobs::ReadyToPlay, m_pPlayer, &CPlayer::PlayPcm);
    connect(m_pPanel->PlayResultButton(), &QPushButton::clicked, this, [this] {
        if (m_pShown)
            m_pPlayer->Play(m_pShown->output.Samples(), m_pShown->nOutputRate);
    });
    connect(m_pPanel->StopButton(), &QPushButton::clicked, this, [this] {
        m_pJobs->CancelRead();
        m_pPlayer->Stop();
    });
    ShowPlayable();
    setAcceptDrops(true);
}

void CQuavelDlg::SetSettings(QSettings* settings)
{
    m_pSettings = settings;
    if (!m_pSettings)
        return;
    m_pPanel->Restore(*m_pSettings);
    m_btnMore->setChecked(m_pSettings->value(QStringLiteral("more/open"), false).toBool());
    OnModeChanged();
}

void CQuavelDlg::StoreSettings()
{
    if (!m_pSettings)
        return;
    m_pSettings->setValue(QStringLiteral("more/open"), m_btnMore->isChecked());
    m_pPanel->Store(*m_pSettings);
    m_pSettings->sync();
}

// The panel widens the window to the right; the template's part stays where it is.
void CQuavelDlg::SetMoreOpen(bool bOpen)
{
    if (m_btnMore->isChecked() != bOpen) {
        m_btnMore->setChecked(bOpen);  // comes back here through toggled
        return;
    }
    m_pPanel->setVisible(bOpen);
    setFixedSize(m_sizeTemplate.width() + (bOpen ? m_pPanel->width() : 0), m_sizeTemplate.height());
    StoreSettings();
    RequestWaveform();
}

// Another mode reads the file anew, as LOAD in that mode would.
void CQuavelDlg::OnModeChanged()
{
    StoreSettings();
    if (!m_strSourcePath.empty())
        LoadFile(m_strSourcePath);
    else
        RequestWaveform();
}

void CQuavelDlg::OnChoicesChanged()
{
    StoreSettings();
    if (IsHq())
        RequestWaveform();
}

// The waveform and, in High quality, the output size follow every change. With the panel
// closed in Exact nothing is computed: the dialog is the template's alone.
void CQuavelDlg::RequestWaveform()
{
    if (m_strSourcePath.empty() || !Loaded() || (!m_btnMore->isChecked() && !IsHq())) {
        m_pJobs->Cancel();
        m_pShown.reset();
        m_pPanel->View()->Clear();
        m_pPanel->SetOutput(std::nullopt);
        ShowPlayable();
        return;
    }
    CWaveformRequest request;
    request.strPath = m_strSourcePath;
    request.bHq = IsHq();
    request.target = Target();
    request.hq = m_pPanel->HqOptions(m_nTargetRate);
    m_pJobs->Request(std::move(request));
    m_pPanel->View()->SetBusy(true);
}

void CQuavelDlg::OnWaveformReady(const std::shared_ptr<const CWaveformResult>& result)
{
    m_pShown = result;
    m_pPanel->View()->SetResult(result);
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
    if (IsHq() && samples > 0)
        SetText(m_editOutputSize, std::to_string(result->nOutputBytes));
    ShowPlayable();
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
