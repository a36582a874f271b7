#include "ui/QuavelDlg.h"

#include "export/Export.h"
#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "res/Strings.h"
#include "ui/AboutDlg.h"
#include "ui/DialogBuilder.h"
#include "ui/SaveProgress.h"
#include "ui/UpDownSpinBox.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>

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
    new QShortcut(QKeySequence::HelpContents, this, this, &CQuavelDlg::OnHelp);
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        QWidget* at = focusWidget() ? focusWidget() : this;
        ShowSystemMenu(at->mapToGlobal(QPoint(0, at->height())));
    });

    OnInitDialog();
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
    m_editPath->setText(FromPath(path));
    m_editPath->setCursorPosition(0);
    LoadWaveFile(path);
}

int CQuavelDlg::ChooseWaveFile(std::string& path)
{
    CFileRequest request{CFileRequest::Open, Text(text::kWavFilter), QStringLiteral("wav")};
    return m_chooser.Choose(this, request, path) ? 1 : 0;
}

int CQuavelDlg::ChooseTextFile(std::string& path)
{
    CFileRequest request{CFileRequest::Save, Text(text::kTextFilter), QStringLiteral("txt")};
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

void CQuavelDlg::OnDeltaposTargetRateSpin(int iDelta)
{
    if (!m_pWaveFile)
        return;
    m_nTargetRate = TargetRateRange(m_pWaveFile.get()).Step(m_nTargetRate, iDelta);
    ShowTargetRate();
    ShowOutputReadout();
}

// A rate typed into the field counts once confirmed (Enter, or leaving the field), if the file
// allows it; otherwise the field goes back to the rate in force.
void CQuavelDlg::OnTargetRateEdited(int nValue)
{
    if (m_pWaveFile && TargetRateRange(m_pWaveFile.get()).Allows(nValue)) {
        m_nTargetRate = nValue;
        ShowOutputReadout();
    }
    ShowTargetRate();
}

void CQuavelDlg::ShowTargetRate()
{
    const CRateRange range = TargetRateRange(m_pWaveFile.get());
    m_spinTargetRate->SetRangeAndPos(range.nMin, range.nMax, m_nTargetRate);
    m_spinTargetRate->SetStepsEnabled(range.Step(m_nTargetRate, 1) != m_nTargetRate,
                                      range.Step(m_nTargetRate, -1) != m_nTargetRate);
}

void CQuavelDlg::ShowOutputReadout()
{
    const CReadout r = MakeReadout(*m_pWaveFile, Target());
    SetText(m_editOutputSize, r.strOutputSize);
    SetText(m_editPeriod, r.strPeriod);
}

void CQuavelDlg::OnBnClickedSave()
{
    if (!m_pWaveFile)
        return;
    std::string path;
    if (!ChooseTextFile(path))
        return;
    CSaveProgress progress(this, Text(text::kSaving).arg(FromPath(path)), m_nProgressDelayMs);
    SaveHexText(*m_pWaveFile, Target(), path, progress.Callback());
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
    if (m_pWaveFile) {
        m_pWaveFile->Close();
        m_pWaveFile.reset();
    }
}

TargetFormat CQuavelDlg::Target() const
{
    return TargetFormat{m_nTargetChannels, m_nTargetBits, m_nTargetRate};
}

}  // namespace quavel::ui
