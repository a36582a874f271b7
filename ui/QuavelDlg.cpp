#include "ui/QuavelDlg.h"

#include "convert/Readout.h"
#include "convert/SinkChain.h"
#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "res/Strings.h"
#include "ui/AboutDlg.h"
#include "ui/DialogBuilder.h"
#include "ui/MorePanel.h"
#include "ui/AudioPlayer.h"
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
    connect(m_editTargetRate, &CUpDownSpinBox::typedNumber, this, [this](int nValue) {
        if (Loaded() && !RateRange().Allows(nValue))
            ShowRateRefused(nValue);
    });
    new QShortcut(QKeySequence::Open, this, this, &CQuavelDlg::OnBnClickedLoad);
    new QShortcut(QKeySequence::Save, this, this, [this] {
        if (m_btnSave->isEnabled())
            OnBnClickedSave();
    });
    new QShortcut(QKeySequence::HelpContents, this, this, &CQuavelDlg::OnHelp);
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        QWidget* at = focusWidget() ? focusWidget() : this;
        ShowSystemMenu(at->mapToGlobal(QPoint(0, at->height())));
    });

    OnInitDialog();
    BuildPanel();
    BuildRatePresets();
    BuildFrame();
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
    m_pConversion.reset();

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
    // As the system spells paths: the file dialog gives '/' on Windows too.
    m_editPath->setText(QDir::toNativeSeparators(FromPath(path)));
    m_editPath->setCursorPosition(0);
    m_strSourcePath = path;
    m_pJobs->CancelRead();
    m_pPlayer->Stop();
    m_pPanel->SetStatus(QString());
    LoadWaveFile(path);
    RequestWaveform();  // clears the waveform until the file is in
}

int CQuavelDlg::ChooseWaveFile(std::string& path)
{
    CFileRequest request{CFileRequest::Open, Text(IsFiltered() ? text::kSoundFilter : text::kWavFilter),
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

// The file read in the chosen mode, on a worker: until it is in, the read-out is empty, nothing
// can be stepped or saved, and the cursor says the window is busy (it still answers). A newer
// LOAD supersedes this one.
void CQuavelDlg::LoadWaveFile(const std::string& path)
{
    m_pConversion.reset();
    m_nTargetRate = kDefaultTargetRate;
    for (QLineEdit* edit : {m_editSampleRate, m_editChannels, m_editBits, m_editDataSize, m_editLength})
        edit->clear();
    m_editTargetRate->setReadOnly(true);
    m_btnSave->setEnabled(false);
    ShowTargetRate();
    ShowOutputReadout();
    if (!m_bLoading)
        setCursor(Qt::BusyCursor);
    m_bLoading = true;
    m_pJobs->Load(path, Mode(), Options());
}

// A failed open has told the user why; the read-out then shows what there is (the exact reader's
// empty format).
void CQuavelDlg::OnLoaded(const std::shared_ptr<CLoadResult>& result)
{
    m_bLoading = false;
    unsetCursor();
    for (const CMessage& m : result->messages)
        m_pfnMessage(m);
    m_pConversion = std::move(result->conversion);

    m_comboChannels->setCurrentIndex(m_nTargetChannels - 1);
    m_nTargetBits = 8;
    m_comboBits->setCurrentIndex(0);

    const CReadout r = m_pConversion->Readout();
    SetText(m_editSampleRate, r.strSampleRate);
    SetText(m_editChannels, r.strChannels);
    SetText(m_editBits, r.strBits);
    SetText(m_editDataSize, r.strDataSize);
    SetText(m_editLength, r.strLength);
    m_editTargetRate->setReadOnly(!Loaded());
    m_btnSave->setEnabled(Loaded());
    ShowTargetRate();
    ShowOutputReadout();
    RequestWaveform();
}

// Whether SAVE is offered once LOAD has read the file: in Exact even for a file the reader could
// not open, as the dialog always offered it (SAVE then says why); in High quality only for a file
// it reads.
bool CQuavelDlg::Loaded() const
{
    return m_pConversion && (m_pConversion->Opened() || m_pConversion->Mode() == EMode::Exact);
}

bool CQuavelDlg::IsFiltered() const
{
    return m_pPanel && m_pPanel->IsFiltered();
}

EMode CQuavelDlg::Mode() const
{
    return IsFiltered() ? EMode::Filtered : EMode::Exact;
}

CConvertOptions CQuavelDlg::Options() const
{
    CConvertOptions options;
    options.filtered = m_pPanel->FilteredOptions(m_nTargetRate);
    return options;
}

CRateRange CQuavelDlg::RateRange() const
{
    return m_pConversion ? m_pConversion->Rates() : RatesBeforeLoad(Mode());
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

// Where the read-out leaves the output size empty (the filtered conversion's is known once it has
// run), OnWaveformReady fills it in.
void CQuavelDlg::ShowOutputReadout()
{
    if (!m_pConversion) {
        SetText(m_editOutputSize, std::string());
        SetText(m_editPeriod, std::to_string(SamplePeriod(m_nTargetRate)));
        return;
    }
    m_pConversion->SetOptions(Options());
    const CReadout r = m_pConversion->Readout();
    SetText(m_editOutputSize, r.strOutputSize);
    SetText(m_editPeriod, r.strPeriod);
}

void CQuavelDlg::OnBnClickedSave()
{
    if (!Loaded())
        return;
    // With the panel closed in Exact, SAVE is the dialog's own: the hex text, nothing more said.
    const bool dialogsOwn = !m_btnMore->isChecked() && !IsFiltered();
    m_pConversion->SetOptions(Options());
    if (!dialogsOwn && !PanelAllowsSave())
        return;
    std::string path;
    if (!ChooseTextFile(path))
        return;
    COutputSpec spec;
    spec.strPath = path;
    if (!dialogsOwn && !PanelOutputSpec(spec))
        return;
    CSaveProgress progress(this, Text(text::kSaving).arg(FromPath(path)), m_nProgressDelayMs);
    const CRunOutcome outcome = RunConversion(*m_pConversion, spec, nullptr, progress.Callback());
    if (dialogsOwn || outcome.eResult != EExportResult::Written)
        return;
    const QFileInfo saved(FromPath(path));
    m_pPanel->SetStatus(Text(text::kSavedStatus).arg(saved.fileName()).arg(outcome.nBytes).arg(m_nTargetRate));
    if (m_pSettings) {
        m_pSettings->setValue(QStringLiteral("save/lastFolder"), saved.absolutePath());
        m_pSettings->sync();
    }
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
    m_pJobs->CancelLoad();
    m_pJobs->Wait();
    m_pPlayer->Stop();
    m_pConversion.reset();
}

}  // namespace quavel::ui
