#pragma once

#include "brimwell_desktop/access/workspace_access_controller.h"
#include "brimwell_desktop/pairing/pairing_host.h"
#include "brimwell_desktop/pairing/preview_pairing_platform.h"
#include "brimwell_desktop/preview/desktop_sensitive_clipboard.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;

namespace brimwell::desktop {

class InvitationQr;

struct CompanionHomeInputs {
    std::shared_ptr<const PreviewPairingPlatform> platform;
    // Where the preview connection states go: the access controller.
    std::function<void(PreviewConnection)> report;
    // Makes the access shell show the persistent enrollment page.
    std::function<void()> onPersistentPairing;
    // The simulated workspace over the desktop's financial services, with its pair action.
    std::function<QWidget*(std::function<void()> pair)> simulated;
    std::unique_ptr<DesktopSensitiveClipboard> clipboard;
    pairing::PairingHostFactory hosts;
};

// The home of the development preview pairing: runs a temporary pairing host on a chosen local
// address, shows its invitation as a QR code or a copyable code and the confirmation number, and
// reports the connection to the access controller. Address loads, host starts and ends may
// overlap; a generation counter lets only the newest of them change the home or keep its host.
class CompanionHome final : public QWidget {
public:
    static constexpr int maximumBodyWidth = 820;

    explicit CompanionHome(CompanionHomeInputs inputs, QWidget* parent = nullptr);
    ~CompanionHome() override;

    const QList<QHostAddress>& addresses() const { return addresses_; }
    const std::optional<QHostAddress>& selectedAddress() const { return selected_; }
    bool loading() const { return loading_; }
    bool codeView() const { return codeView_; }
    bool simulating() const { return simulating_; }
    const std::optional<QString>& message() const { return message_; }

    // The connection state reported for a host state text.
    static PreviewConnection connectionOf(const std::optional<QString>& hostState);

private:
    QCoro::Task<void> loadAddresses(bool start);
    QCoro::Task<void> startHost();
    QCoro::Task<void> end(bool simulate);
    QCoro::Task<void> openPersistentPairing();
    void chooseAddress(int index);
    void copyCode();
    void report(PreviewConnection connection);
    void buildHome(QWidget* page);
    void refresh();

    CompanionHomeInputs inputs_;
    const std::shared_ptr<const PreviewPairingPlatform> platform_;
    QList<QHostAddress> addresses_;
    std::optional<QHostAddress> selected_;
    std::shared_ptr<pairing::PairingHost> host_;
    bool loading_ = false;
    bool codeView_ = false;
    bool simulating_ = false;
    bool networkOpen_ = false;
    std::optional<QString> message_;
    int generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QStackedLayout* stack_ = nullptr;
    QWidget* home_ = nullptr;
    QWidget* simulatedPage_ = nullptr;
    QLabel* cardTitle_ = nullptr;
    QLabel* computer_ = nullptr;
    QWidget* nextStep_ = nullptr;
    QWidget* progress_ = nullptr;
    QWidget* invitation_ = nullptr;
    InvitationQr* qr_ = nullptr;
    QWidget* codeBlock_ = nullptr;
    QPlainTextEdit* code_ = nullptr;
    QPushButton* toggleView_ = nullptr;
    QWidget* numberBlock_ = nullptr;
    QLabel* number_ = nullptr;
    QLabel* verifying_ = nullptr;
    QLabel* paired_ = nullptr;
    QLabel* roundTrips_ = nullptr;
    QPushButton* networkToggle_ = nullptr;
    QWidget* network_ = nullptr;
    QComboBox* addressBox_ = nullptr;
    QPushButton* newInvitation_ = nullptr;
    QPushButton* refreshAddresses_ = nullptr;
    QPushButton* endSession_ = nullptr;
    QLabel* messageLabel_ = nullptr;
};

}  // namespace brimwell::desktop
