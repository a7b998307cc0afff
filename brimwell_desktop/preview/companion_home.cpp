#include "brimwell_desktop/preview/companion_home.h"

#include "brimwell_desktop/preview/invitation_qr.h"
#include "brimwell_desktop/shell/access_journey.h"
#include "brimwell_desktop/shell/access_panel.h"
#include "brimwell_desktop/theme/corvel_theme.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace brimwell::desktop {
namespace {

// Closes a host without the caller waiting; the task keeps the host until its close finished.
QCoro::Task<void> companionCloseDetached(std::shared_ptr<pairing::PairingHost> host) {
    co_await host->close();
}

QLabel* companionLabel(const QString& text, TextRole role, const QString& name = {}) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(CorvelTheme::light().textStyle(role).font);
    if (!name.isEmpty()) {
        label->setObjectName(name);
    }
    return label;
}

QPushButton* companionButton(const QString& text, const QString& icon, bool outlined) {
    auto* button = new QPushButton(text);
    button->setProperty("variant", outlined ? "outlined" : "text");
    if (!icon.isEmpty()) {
        button->setIcon(QIcon::fromTheme(icon));
    }
    return button;
}

}  // namespace

PreviewConnection CompanionHome::connectionOf(const std::optional<QString>& hostState) {
    if (!hostState) {
        return PreviewConnection::idle;
    }
    if (*hostState == QLatin1String(pairing::PairingHost::inviting)) {
        return PreviewConnection::inviting;
    }
    if (*hostState == QLatin1String(pairing::PairingHost::verifying)) {
        return PreviewConnection::verifying;
    }
    if (*hostState == QLatin1String(pairing::PairingHost::paired)) {
        return PreviewConnection::confirmed;
    }
    if (*hostState == QLatin1String(pairing::PairingHost::expired)) {
        return PreviewConnection::expired;
    }
    if (*hostState == QLatin1String(pairing::PairingHost::ended)) {
        return PreviewConnection::ended;
    }
    return PreviewConnection::idle;
}

CompanionHome::CompanionHome(CompanionHomeInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), platform_(inputs_.platform) {
    setObjectName(QStringLiteral("CompanionHome"));
    if (!inputs_.clipboard) {
        inputs_.clipboard = std::make_unique<DesktopSensitiveClipboard>();
    }
    stack_ = new QStackedLayout(this);
    home_ = new QWidget;
    buildHome(home_);
    stack_->addWidget(home_);
    refresh();

    // An application that goes away takes its temporary server with it.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (host_) {
            companionCloseDetached(host_);
        }
    });
    if (platform_->ready()) {
        QTimer::singleShot(0, this, [this] { loadAddresses(true); });
    }
}

CompanionHome::~CompanionHome() {
    *alive_ = false;
    alive_.reset();
    ++generation_;
    if (auto host = std::exchange(host_, nullptr)) {
        companionCloseDetached(std::move(host));
    }
}

void CompanionHome::report(PreviewConnection connection) {
    if (inputs_.report) {
        inputs_.report(connection);
    }
}

void CompanionHome::buildHome(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("CorvelCanvas"));
    scroll->setWidget(canvas);
    auto* centre = new QHBoxLayout(canvas);
    auto* content = new QWidget;
    content->setMaximumWidth(maximumBodyWidth);
    centre->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* brand = companionLabel(QStringLiteral("Brimwell"), TextRole::headlineLarge);
    QFont brandFont = brand->font();
    brandFont.setWeight(QFont::Bold);
    brand->setFont(brandFont);
    column->addWidget(brand);
    auto* edition =
        companionLabel(QStringLiteral("DESKTOP · DEVELOPMENT PREVIEW"), TextRole::labelSmall);
    QFont editionFont = edition->font();
    editionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    edition->setFont(editionFont);
    column->addWidget(edition);
    auto* headline =
        companionLabel(QStringLiteral("Bring your workspace together."), TextRole::headlineMedium);
    QFont headlineFont = headline->font();
    headlineFont.setWeight(QFont::Bold);
    headline->setFont(headlineFont);
    column->addWidget(headline);
    column->addWidget(companionLabel(
        QStringLiteral("Pair with the matching Brimwell app on your phone over a reachable local "
                       "network or VPN, or explore a simulated workspace first."),
        TextRole::bodyLarge));
    column->addWidget(new AccessJourney(0));

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("CorvelCard"));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    cardColumn->setSpacing(12);
    cardTitle_ = companionLabel({}, TextRole::titleLarge, QStringLiteral("CompanionCardTitle"));
    cardColumn->addWidget(cardTitle_);
    computer_ = companionLabel({}, TextRole::bodyMedium, QStringLiteral("CompanionComputer"));
    cardColumn->addWidget(computer_);

    nextStep_ = new QWidget;
    nextStep_->setObjectName(QStringLiteral("CompanionNextStep"));
    auto* nextRow = new QHBoxLayout(nextStep_);
    nextRow->setContentsMargins(0, 0, 0, 0);
    auto* lock = new QLabel;
    lock->setPixmap(QIcon::fromTheme(QStringLiteral("lock")).pixmap(24, 24));
    nextRow->addWidget(lock, 0, Qt::AlignTop);
    auto* nextText = new QVBoxLayout;
    nextText->addWidget(
        companionLabel(QStringLiteral("Next: verify your first sync"), TextRole::titleSmall));
    nextText->addWidget(companionLabel(
        QStringLiteral("Connection confirmed. This preview tests pairing only; financial sync is "
                       "not available yet. Your personal workspace remains locked."),
        TextRole::bodySmall));
    nextRow->addLayout(nextText, 1);
    cardColumn->addWidget(nextStep_);

    progress_ = accessProgressBar();
    cardColumn->addWidget(progress_);

    invitation_ = new QWidget;
    auto* invitationColumn = new QVBoxLayout(invitation_);
    invitationColumn->setContentsMargins(0, 0, 0, 0);
    invitationColumn->addWidget(
        companionLabel(QStringLiteral("On your phone: open Settings, then Pair with desktop. This "
                                      "invitation expires in five minutes."),
                       TextRole::bodyMedium));
    qr_ = new InvitationQr;
    invitationColumn->addWidget(qr_, 0, Qt::AlignHCenter);
    codeBlock_ = new QWidget;
    auto* codeColumn = new QVBoxLayout(codeBlock_);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->addWidget(companionLabel(
        QStringLiteral("Copy the full invitation code into the mobile app. It contains the local "
                       "address and a temporary credential."),
        TextRole::bodyMedium));
    // The code has no spaces to break at: a read-only text box wraps it anywhere and keeps it
    // selectable as one piece.
    code_ = new QPlainTextEdit;
    code_->setObjectName(QStringLiteral("CompanionCode"));
    code_->setReadOnly(true);
    code_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    code_->setWordWrapMode(QTextOption::WrapAnywhere);
    code_->setFrameShape(QFrame::NoFrame);
    code_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    code_->setFixedHeight(code_->fontMetrics().lineSpacing() * 5 + 12);
    codeColumn->addWidget(code_);
    auto* copy =
        companionButton(QStringLiteral("Copy pairing code"), QStringLiteral("edit-copy"), true);
    connect(copy, &QPushButton::clicked, this, [this] { copyCode(); });
    codeColumn->addWidget(copy);
    invitationColumn->addWidget(codeBlock_);
    toggleView_ = companionButton({}, {}, false);
    connect(toggleView_, &QPushButton::clicked, this, [this] {
        codeView_ = !codeView_;
        refresh();
    });
    invitationColumn->addWidget(toggleView_, 0, Qt::AlignHCenter);
    cardColumn->addWidget(invitation_);

    numberBlock_ = new QWidget;
    auto* numberColumn = new QVBoxLayout(numberBlock_);
    numberColumn->setContentsMargins(0, 0, 0, 0);
    numberColumn->addWidget(companionLabel(
        QStringLiteral("Check this number on your phone. Confirm there if it matches:"),
        TextRole::bodyMedium));
    number_ =
        companionLabel({}, TextRole::displayMedium, QStringLiteral("CompanionConfirmationNumber"));
    QFont numberFont = number_->font();
    numberFont.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    number_->setFont(numberFont);
    number_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    numberColumn->addWidget(number_);
    verifying_ = companionLabel(QStringLiteral("Waiting for your phone to confirm. This desktop "
                                               "will update automatically."),
                                TextRole::bodyMedium);
    numberColumn->addWidget(verifying_);
    paired_ = companionLabel(QStringLiteral("Phone approval received. Manage this temporary "
                                            "connection from Paired desktops on your phone."),
                             TextRole::bodyMedium);
    numberColumn->addWidget(paired_);
    roundTrips_ = companionLabel({}, TextRole::bodyMedium, QStringLiteral("CompanionRoundTrips"));
    numberColumn->addWidget(roundTrips_);
    cardColumn->addWidget(numberBlock_);

    networkToggle_ = companionButton(QStringLiteral("Network connection"), {}, false);
    networkToggle_->setObjectName(QStringLiteral("network-connection"));
    networkToggle_->setCheckable(true);
    connect(networkToggle_, &QPushButton::clicked, this, [this] {
        networkOpen_ = !networkOpen_;
        refresh();
    });
    cardColumn->addWidget(networkToggle_);
    network_ = new QWidget;
    auto* networkColumn = new QVBoxLayout(network_);
    networkColumn->setContentsMargins(0, 0, 0, 0);
    networkColumn->addWidget(
        companionLabel(QStringLiteral("Computer address"), TextRole::labelMedium));
    addressBox_ = new QComboBox;
    addressBox_->setObjectName(QStringLiteral("CompanionAddress"));
    addressBox_->setAccessibleName(QStringLiteral("Computer address"));
    connect(addressBox_, &QComboBox::activated, this, [this](int index) { chooseAddress(index); });
    networkColumn->addWidget(addressBox_);
    auto* actions = new QHBoxLayout;
    newInvitation_ = companionButton(QStringLiteral("New invitation"), {}, false);
    connect(newInvitation_, &QPushButton::clicked, this, [this] { startHost(); });
    actions->addWidget(newInvitation_);
    refreshAddresses_ = companionButton(QStringLiteral("Refresh addresses"), {}, false);
    connect(refreshAddresses_, &QPushButton::clicked, this, [this] { loadAddresses(false); });
    actions->addWidget(refreshAddresses_);
    endSession_ = companionButton(QStringLiteral("End session"), {}, false);
    connect(endSession_, &QPushButton::clicked, this, [this] { end(false); });
    actions->addWidget(endSession_);
    actions->addStretch(1);
    networkColumn->addLayout(actions);
    cardColumn->addWidget(network_);

    messageLabel_ = companionLabel({}, TextRole::bodyMedium, QStringLiteral("CompanionMessage"));
    cardColumn->addWidget(messageLabel_);
    column->addWidget(card);

    auto* persistent = companionButton(QStringLiteral("Persistent pairing setup (development)"),
                                       QStringLiteral("smartphone"), false);
    connect(persistent, &QPushButton::clicked, this, [this] { openPersistentPairing(); });
    column->addWidget(persistent, 0, Qt::AlignLeft);
    column->addWidget(companionLabel(
        QStringLiteral("Preview milestone: secure pairing and connection checks. Financial sync "
                       "is still being built. Personal records stay locked until pairing and "
                       "verified initial sync are complete."),
        TextRole::bodySmall));
    column->addStretch(1);

    auto* bottom = new QWidget;
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(24, 12, 24, 12);
    auto* decline = companionButton(QStringLiteral("Not now — explore simulated app"),
                                    QStringLiteral("view-visible"), true);
    decline->setObjectName(QStringLiteral("decline-pairing"));
    connect(decline, &QPushButton::clicked, this, [this] { end(true); });
    bottomRow->addWidget(decline, 1);
    outer->addWidget(bottom);
}

void CompanionHome::refresh() {
    if (simulating_) {
        if (simulatedPage_ == nullptr) {
            const std::weak_ptr<bool> alive = alive_;
            auto pair = [this, alive] {
                if (alive.expired() || !simulating_) {
                    return;
                }
                simulating_ = false;
                refresh();
                loadAddresses(true);
            };
            simulatedPage_ = inputs_.simulated ? inputs_.simulated(pair) : new QWidget;
            stack_->addWidget(simulatedPage_);
        }
        stack_->setCurrentWidget(simulatedPage_);
        return;
    }
    if (simulatedPage_ != nullptr) {
        stack_->removeWidget(simulatedPage_);
        // The pair action that brought the home back may still be running inside the page.
        simulatedPage_->deleteLater();
        simulatedPage_ = nullptr;
    }
    stack_->setCurrentWidget(home_);

    const std::optional<QString> state =
        host_ ? std::optional<QString>(host_->state()) : std::nullopt;
    const auto is = [&state](const char* name) { return state && *state == QLatin1String(name); };
    QString title = QStringLiteral("Pair with your mobile app");
    if (is(pairing::PairingHost::inviting)) {
        title = codeView_ ? QStringLiteral("Use a pairing code") : QStringLiteral("Scan to pair");
    } else if (is(pairing::PairingHost::verifying)) {
        title = QStringLiteral("Confirm this number on your phone");
    } else if (is(pairing::PairingHost::paired)) {
        title = QStringLiteral("Pairing confirmed");
    } else if (is(pairing::PairingHost::expired)) {
        title = QStringLiteral("Invitation or session expired");
    } else if (is(pairing::PairingHost::ended)) {
        title = QStringLiteral("Session ended");
    }
    cardTitle_->setText(title);
    computer_->setVisible(host_ != nullptr);
    computer_->setText(host_ ? QStringLiteral("Computer: ") + host_->displayName() : QString());
    nextStep_->setVisible(is(pairing::PairingHost::paired));
    progress_->setVisible(loading_);

    const auto invitation = host_ ? host_->invitation() : std::nullopt;
    invitation_->setVisible(invitation.has_value());
    const QString codeText = invitation ? invitation->encode() : QString();
    if (qr_->text() != codeText) {
        qr_->setText(codeText);
    }
    if (code_->toPlainText() != codeText) {
        code_->setPlainText(codeText);
    }
    qr_->setVisible(!codeView_);
    codeBlock_->setVisible(codeView_);
    toggleView_->setText(codeView_ ? QStringLiteral("Show QR code")
                                   : QStringLiteral("Use pairing code instead"));

    const auto number = host_ ? host_->confirmationNumber() : std::nullopt;
    numberBlock_->setVisible(number.has_value());
    number_->setText(number.value_or(QString()));
    verifying_->setVisible(is(pairing::PairingHost::verifying));
    paired_->setVisible(is(pairing::PairingHost::paired));
    roundTrips_->setVisible(is(pairing::PairingHost::paired));
    roundTrips_->setText(QStringLiteral("Successful round trips: ") +
                         QString::number(host_ ? host_->roundTrips() : 0));

    networkToggle_->setChecked(networkOpen_);
    network_->setVisible(networkOpen_);
    {
        const QSignalBlocker blocker(addressBox_);
        addressBox_->clear();
        for (const QHostAddress& address : addresses_) {
            addressBox_->addItem(address.toString());
        }
        addressBox_->setCurrentIndex(selected_ ? int(addresses_.indexOf(*selected_)) : -1);
    }
    addressBox_->setEnabled(!loading_);
    const bool ready = platform_->ready();
    newInvitation_->setEnabled(!loading_ && selected_.has_value() && ready);
    refreshAddresses_->setEnabled(!loading_ && ready);
    endSession_->setVisible(host_ != nullptr);
    messageLabel_->setVisible(message_.has_value());
    messageLabel_->setText(message_.value_or(QString()));
}

QCoro::Task<void> CompanionHome::loadAddresses(bool start) {
    if (!platform_->ready()) {
        co_return;
    }
    const std::weak_ptr<bool> alive = alive_;
    const int generation = ++generation_;
    const std::optional<QString> remembered =
        selected_ ? std::optional<QString>(selected_->toString()) : std::nullopt;
    report(PreviewConnection::idle);
    auto old = std::exchange(host_, nullptr);
    loading_ = true;
    codeView_ = false;
    message_.reset();
    refresh();

    const auto platform = platform_;
    if (old) {
        co_await old->close();
    }
    const auto listed = co_await platform->localAddresses();
    if (alive.expired() || generation_ != generation) {
        co_return;
    }
    if (!listed) {
        report(PreviewConnection::failed);
        addresses_.clear();
        selected_.reset();
        loading_ = false;
        message_ = QStringLiteral("Local addresses could not be read. Try again.");
        refresh();
        co_return;
    }
    // One entry per text: a later equal text takes the earlier one's place.
    QList<QHostAddress> distinct;
    QStringList texts;
    for (const QHostAddress& address : *listed) {
        const QString text = address.toString();
        if (const auto at = texts.indexOf(text); at >= 0) {
            distinct[at] = address;
        } else {
            texts.append(text);
            distinct.append(address);
        }
    }
    addresses_ = distinct;
    const auto kept = remembered ? texts.indexOf(*remembered) : -1;
    selected_.reset();
    if (kept >= 0) {
        selected_ = addresses_[kept];
    } else if (!addresses_.isEmpty()) {
        selected_ = addresses_.first();
    }
    loading_ = false;
    if (!selected_) {
        message_ =
            QStringLiteral("Connect this computer to your local network, then refresh addresses.");
    } else if (!start) {
        message_ = QStringLiteral(
            "Network addresses refreshed. Choose New invitation for a fresh QR and pairing code.");
    }
    refresh();
    if (start && selected_ && !simulating_) {
        co_await startHost();
    }
}

QCoro::Task<void> CompanionHome::startHost() {
    if (!platform_->ready() || !selected_) {
        co_return;
    }
    const std::weak_ptr<bool> alive = alive_;
    const int generation = ++generation_;
    const QHostAddress address = *selected_;
    const auto platform = platform_;
    loading_ = true;
    message_.reset();
    codeView_ = false;
    auto old = std::exchange(host_, nullptr);
    refresh();

    bool failed = false;
    if (old) {
        co_await old->close();
    }
    auto identity = co_await platform->createIdentity();
    if (!identity) {
        failed = true;
    } else if (alive.expired() || generation_ != generation || simulating_) {
        identity->identity->wipePrivateKey();
        co_return;
    } else {
        const std::shared_ptr<pairing::SessionIdentity> held = identity->identity;
        std::shared_ptr<pairing::PairingHost> host;
        if (inputs_.hosts) {
            host = inputs_.hosts([this, alive, generation] {
                if (alive.expired() || generation_ != generation) {
                    return;
                }
                report(connectionOf(host_ ? std::optional<QString>(host_->state()) : std::nullopt));
                refresh();
            });
        }
        if (!host) {
            held->wipePrivateKey();
            failed = true;
        } else {
            host_ = host;
            const bool started =
                co_await host->start(address, held->certificate(), held->der(), held->privateKey());
            // Whatever the start did, the key is of no more use here.
            held->wipePrivateKey();
            if (alive.expired() || generation_ != generation) {
                companionCloseDetached(host);
            } else if (!started) {
                failed = true;
            }
        }
    }
    if (failed && !alive.expired() && generation_ == generation) {
        if (auto host = std::exchange(host_, nullptr)) {
            companionCloseDetached(std::move(host));
        }
        report(PreviewConnection::failed);
        message_ = QStringLiteral(
            "Could not start secure pairing. Check app signing, local network permission and "
            "protected identity storage.");
    }
    if (!alive.expired() && generation_ == generation) {
        loading_ = false;
        refresh();
    }
}

QCoro::Task<void> CompanionHome::end(bool simulate) {
    ++generation_;
    auto host = std::exchange(host_, nullptr);
    report(PreviewConnection::ended);
    simulating_ = simulate;
    loading_ = false;
    message_.reset();
    refresh();
    if (host) {
        co_await host->close();
    }
}

QCoro::Task<void> CompanionHome::openPersistentPairing() {
    const std::weak_ptr<bool> alive = alive_;
    co_await end(false);
    if (!alive.expired() && inputs_.onPersistentPairing) {
        inputs_.onPersistentPairing();
    }
}

void CompanionHome::chooseAddress(int index) {
    if (index < 0 || index >= addresses_.size()) {
        return;
    }
    selected_ = addresses_[index];
    end(false);
}

void CompanionHome::copyCode() {
    const auto invitation = host_ ? host_->invitation() : std::nullopt;
    if (!invitation) {
        return;
    }
    message_ =
        inputs_.clipboard->writeText(invitation->encode())
            ? QStringLiteral("Invitation copied. Treat it as a temporary password.")
            : QStringLiteral("Could not copy the invitation. Try again or scan the QR code.");
    refresh();
}

}  // namespace brimwell::desktop
