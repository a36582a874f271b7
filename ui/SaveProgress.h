// What a person sees while SAVE runs: a busy cursor at once, and when the export takes longer
// than a moment, a progress dialog whose Cancel stops it (the core then leaves no file behind
// and the old file as it was).
#pragma once

#include "output/SampleSink.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace quavel::ui {

class CSaveProgress {
public:
    CSaveProgress(QWidget* owner, QString strLabel, int nDelayMs);
    ~CSaveProgress();
    CSaveProgress(const CSaveProgress&) = delete;
    CSaveProgress& operator=(const CSaveProgress&) = delete;

    // For the export: false once the person has pressed Cancel.
    ExportProgress Callback();

private:
    bool Report(std::uint64_t done, std::uint64_t total);

    QWidget* m_pOwner;
    QString m_strLabel;
    int m_nDelayMs;
    QElapsedTimer m_timer;
    std::unique_ptr<QProgressDialog> m_pDialog;
};

}  // namespace quavel::ui
