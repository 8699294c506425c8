#pragma once

// The progress indication of a long scan. The scan runs on the window's own thread; once it has
// lasted about half a second a progress dialog appears, and each report of the scan moves it on
// and lets the window take its events. Given a flag to cancel, the dialog has a Cancel button
// (Escape and its close button do the same) that sets the flag, and it lets the window behind it
// be used; without, it is modal and cannot be cancelled.

#include "app/analysis_run.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>

namespace app {

// How long a scan runs before the dialog appears.
inline constexpr int kProgressDelayMs = 500;

class ScanProgressIndicator
{
  public:
    // `label` names what is scanned (the file's name). The clock starts here; the dialog
    // appears at the first report after `delayMs`.
    ScanProgressIndicator(QWidget* parent, QString label, int delayMs = kProgressDelayMs,
                          std::atomic<bool>* cancel = nullptr, QString cancelText = {});
    ~ScanProgressIndicator();
    ScanProgressIndicator(const ScanProgressIndicator&) = delete;
    ScanProgressIndicator& operator=(const ScanProgressIndicator&) = delete;

    // The callback to hand to the scan. It must not outlive the indicator.
    ScanProgress Callback();

    // Takes one report of the scan: shows the dialog once the scan has lasted long enough,
    // then moves it on.
    void Report(std::uint64_t done, std::uint64_t total);

    // The dialog once it has appeared, else null.
    QProgressDialog* Dialog() const { return m_dialog.get(); }

  private:
    QPointer<QWidget> m_parent;
    QString m_label;
    int m_delayMs;
    std::atomic<bool>* m_cancel;
    QString m_cancelText;
    QElapsedTimer m_clock;
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace app
