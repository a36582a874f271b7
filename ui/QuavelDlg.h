// CQuavelDlg: the main dialog. LOAD a WAV, read its format, step the target rate, SAVE the hex
// text. Every decision is the core's: the read-out, the rate range and its steps, what SAVE
// writes. The dialog gathers input and shows results.
#pragma once

#include "convert/Conversion.h"
#include "ui/DialogBuilder.h"
#include "ui/Services.h"
#include "base/Message.h"

#include <QDialog>
#include <QIcon>

#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QResizeEvent;
class QLineEdit;
class QMenu;
class QPushButton;
class QSettings;

namespace quavel {
struct COutputSpec;
}

namespace quavel::ui {

class CMorePanel;
class CAudioPlayer;
class CUpDownSpinBox;
class CWaveformJobs;
struct CLoadResult;
struct CWaveformResult;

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
    // The loaded file as the chosen conversion opened it; null before the first LOAD.
    const IConversion* Conversion() const { return m_pConversion.get(); }
    std::int32_t TargetRate() const { return m_nTargetRate; }
    QPushButton* MoreButton() const { return m_btnMore; }
    CMorePanel* Panel() const { return m_pPanel; }
    CWaveformJobs* Jobs() const { return m_pJobs; }
    CAudioPlayer* Player() const { return m_pPlayer; }

    // The panel's state, the choices, the window's place and the last folder are read back at
    // once, then kept here on each change a person makes (reading them back writes nothing).
    // Without it (the tests) the dialog starts as the template has it.
    void SetSettings(QSettings* settings);
    // LOAD of a file named from elsewhere (a drop, the command line): as if chosen after LOAD.
    // The file is read away from the interface thread; the read-out follows when it is in.
    void LoadFile(const std::string& path);
    // Whether a LOAD is still reading its file.
    bool Loading() const { return m_bLoading; }
    void SetMoreOpen(bool bOpen);

    void OnBnClickedLoad();
    void OnBnClickedSave();
    void OnBnClickedOk();
    void OnDeltaposTargetRateSpin(int iDelta);
    void OnSysCommand(int nID);
    void OnHelp();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int nResult) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void DoDataExchange(const CControlMap& controls);
    bool OnInitDialog();
    void OnDestroy();
    int ChooseWaveFile(std::string& path);
    int ChooseTextFile(std::string& path);
    void LoadWaveFile(const std::string& path);
    void OnLoaded(const std::shared_ptr<CLoadResult>& result);
    bool Loaded() const;
    bool IsFiltered() const;
    EMode Mode() const;
    // The conversion's options as the dialog and the panel set them now.
    CConvertOptions Options() const;
    CRateRange RateRange() const;
    void BuildPanel();
    void OnModeChanged();
    void OnChoicesChanged();
    void RequestWaveform();
    void OnWaveformReady(const std::shared_ptr<const CWaveformResult>& result);
    void ShowPlayable();
    void StoreSettings();
    // SAVE with the panel: whether it may go on to the Save dialog (if not, why has been said),
    // then the outputs it makes, once what needs a person's word has been asked; false: nothing
    // is saved.
    bool PanelAllowsSave();
    bool PanelOutputSpec(COutputSpec& spec);
    void OnTargetRateEdited(int nValue);
    void ShowRateRefused(int nValue);
    void BuildRatePresets();
    void OnRatePreset(int nRate);
    void ShowMoreOpen(bool bOpen);
    void ShowModeInTitle();
    void KeepOnScreen();
    void BuildFrame();
    void PlacePanel();
    QSize Room() const;
    void RestorePlace();
    void StorePlace();
    void ShowTargetRate();
    void ShowOutputReadout();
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
    // The loaded file's reader and its conversion, in the mode chosen (the exact conversion's holds
    // the CWaveFile); null when none.
    std::unique_ptr<IConversion> m_pConversion;
    QLineEdit* m_editPeriod = nullptr;

    // The panel beside the template's part, and what it needs.
    QPushButton* m_btnMore = nullptr;
    CMorePanel* m_pPanel = nullptr;
    CWaveformJobs* m_pJobs = nullptr;
    CAudioPlayer* m_pPlayer = nullptr;
    QSettings* m_pSettings = nullptr;
    QSize m_sizeTemplate;
    QPoint m_ptRestored;                 // where the settings placed the window
    QSize m_sizeOpen;                    // the window's size with the panel open, once known
    QSize m_sizeRestored;                // as the settings had it
    QWidget* m_pBody = nullptr;          // the template's controls and the panel, scrolled in
    QWidget* m_pScroll = nullptr;
    bool m_bFitting = false;             // the window resizing itself
    QPushButton* m_btnRatePresets = nullptr;
    std::string m_strSourcePath;         // the file loaded last, in either mode
    bool m_bLoading = false;
    std::shared_ptr<const CWaveformResult> m_pShown;
    double m_dPlayOrigin = 0.0;          // where on the waveform's time axis what plays begins
};

// The application's icon at every size it ships in.
QIcon QuavelIcon();

}  // namespace quavel::ui
