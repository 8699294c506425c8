/*
 * Shows a progress dialog for a scan that runs on the window's thread. The constructor starts the
 * clock, and Callback gives the scan a lambda bound to this indicator. Each Report returns early
 * until delayMs has passed, creates the dialog once, then sets its value and pumps events. Because
 * the dialog is created lazily, a fast scan never shows one.
 */
#include "app/scan_progress.h"

#include "ui_text/about_window.h"

#include <QCoreApplication>

namespace app {
namespace {

// The dialog's range is 0 to kSteps, so progress shows in thousandths whatever the scan's own
// total.
constexpr int kSteps = 1000;

} // namespace

ScanProgressIndicator::ScanProgressIndicator(QWidget* parent, QString label, int delayMs,
                                             std::atomic<bool>* cancel, QString cancelText)
    : m_parent(parent), m_label(std::move(label)), m_delayMs(delayMs), m_cancel(cancel),
      m_cancelText(std::move(cancelText))
{
    m_clock.start();
}

ScanProgressIndicator::~ScanProgressIndicator() = default;

ScanProgress ScanProgressIndicator::Callback()
{
    return [this](std::uint64_t done, std::uint64_t total) { Report(done, total); };
}

void ScanProgressIndicator::Report(std::uint64_t done, std::uint64_t total)
{
    if (!m_dialog) {
        if (m_clock.elapsed() < m_delayMs)
            return;
        // The cancel text is empty here; the button is either set or removed just below.
        m_dialog = std::make_unique<QProgressDialog>(m_label, QString(), 0, kSteps, m_parent);
        m_dialog->setObjectName(QStringLiteral("ScanProgress"));
        m_dialog->setWindowTitle(QString::fromLatin1(ui_text::kApplicationTitle));
        if (m_cancel) {
            // The window behind stays usable; its commands keep another scan from starting.
            m_dialog->setCancelButtonText(m_cancelText);
            m_dialog->setWindowModality(Qt::NonModal);
            std::atomic<bool>* cancel = m_cancel;
            // The button, Escape and the close button alike.
            QObject::connect(m_dialog.get(), &QProgressDialog::canceled, m_dialog.get(),
                             [cancel] { cancel->store(true); });
            QObject::connect(m_dialog.get(), &QDialog::rejected, m_dialog.get(),
                             [cancel] { cancel->store(true); });
        } else {
            m_dialog->setCancelButton(nullptr);
            // Modal: while the scan lets events through, no command can start another one.
            m_dialog->setWindowModality(Qt::ApplicationModal);
        }
        // The dialog shows at once because m_clock has already counted the delay. With autoClose
        // and autoReset off, reaching the maximum neither hides nor resets it.
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->show();
    }
    // done is capped at total. For example, 250 of 1000 gives 250 * 1000 / 1000 = 250. A zero
    // total shows the bar full instead of dividing by zero.
    const auto value =
        total == 0 ? kSteps
                   : static_cast<int>(std::min<std::uint64_t>(done, total) * kSteps / total);
    m_dialog->setValue(value);
    // Lets the dialog repaint and a Cancel click reach the flag while the scan holds this thread.
    QCoreApplication::processEvents();
}

} // namespace app
