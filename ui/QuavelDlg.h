// CQuavelDlg: the main dialog. LOAD a WAV, read its format, step the target rate, SAVE the hex
// text. Every decision is the core's: the read-out, the rate range and its steps, what SAVE
// writes. The dialog gathers input and shows results.
#pragma once

#include "export/Arithmetic.h"
#include "ui/DialogBuilder.h"
#include "ui/Services.h"
#include "wave/Message.h"
#include "wave/WaveFile.h"

#include <QDialog>
#include <QIcon>

#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace quavel::ui {

class CUpDownSpinBox;

class CQuavelDlg : public QDialog {
    Q_OBJECT
public:
    // chooser and message are the desktop's file choosers and message box, or a test's.
    CQuavelDlg(IFileChooser& chooser, MessageFn message, QWidget* parent = nullptr);
    ~CQuavelDlg() override;

    // How long a SAVE runs before its progress dialog appears.
    void SetProgressDelay(int nMilliseconds) { m_nProgressDelayMs = nMilliseconds; }
    // The dialog's own menu: close, a separator, the about entry.
    QMenu* SystemMenu() const { return m_menuSystem; }
    const CWaveFile* WaveFile() const { return m_pWaveFile.get(); }
    std::int32_t TargetRate() const { return m_nTargetRate; }

    void OnBnClickedLoad();
    void OnBnClickedSave();
    void OnBnClickedOk();
    void OnDeltaposTargetRateSpin(int iDelta);
    void OnSysCommand(int nID);
    void OnHelp();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void DoDataExchange(const CControlMap& controls);
    bool OnInitDialog();
    void OnDestroy();
    int ChooseWaveFile(std::string& path);
    int ChooseTextFile(std::string& path);
    void LoadWaveFile(const std::string& path);
    void OnTargetRateEdited(int nValue);
    void ShowTargetRate();
    void ShowOutputReadout();
    TargetFormat Target() const;
    void ShowSystemMenu(const QPoint& globalPos);

    IFileChooser& m_chooser;
    MessageFn m_pfnMessage;
    CMessageScope m_messageScope;
    int m_nProgressDelayMs = 500;
    QMenu* m_menuSystem = nullptr;
    QPushButton* m_btnSave = nullptr;

    QIcon m_hIcon;
    QLineEdit* m_editPath = nullptr;
    QLineEdit* m_editSampleRate = nullptr;
    QLineEdit* m_editChannels = nullptr;
    QLineEdit* m_editBits = nullptr;
    QLineEdit* m_editDataSize = nullptr;
    QLineEdit* m_editLength = nullptr;
    CUpDownSpinBox* m_editTargetRate = nullptr;
    CUpDownSpinBox* m_spinTargetRate = nullptr;  // the same widget: the edit and its up-down
    QComboBox* m_comboChannels = nullptr;
    QComboBox* m_comboBits = nullptr;
    QLineEdit* m_editOutputSize = nullptr;
    std::int32_t m_nTargetChannels = 1;
    std::int32_t m_nTargetBits = 8;
    std::int32_t m_nTargetRate = kDefaultTargetRate;
    std::unique_ptr<CWaveFile> m_pWaveFile;
    QLineEdit* m_editPeriod = nullptr;
};

// The application's icon at every size it ships in.
QIcon QuavelIcon();

}  // namespace quavel::ui
