#include "brimwell_desktop/preview/companion_home.h"

#include "brimwell_desktop/pairing/native_preview_pairing.h"
#include "brimwell_desktop/platform/method_channel.h"
#include "brimwell_desktop/preview/invitation_qr.h"
#include "brimwell_desktop/sessions/session_event.h"
#include "brimwell_desktop/tests/sessions/manual_session_clock.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace brimwell::desktop {
namespace {

using pairing::PairingHost;
using pairing::PairingInvitation;
using platform::MethodReply;
using platform::StandardMap;
using PC = PreviewConnection;

void homeSettle() {
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A pairing server that moves only when the test moves it.
class ScriptedHost final : public PairingHost {
public:
    explicit ScriptedHost(std::function<void()> onChange) : onChange_(std::move(onChange)) {}

    QString state() const override { return state_; }
    QString displayName() const override { return QStringLiteral("Studio desk"); }
    std::optional<PairingInvitation> invitation() const override { return invitation_; }
    std::optional<QString> confirmationNumber() const override { return number_; }
    int roundTrips() const override { return trips_; }

    QCoro::Task<bool> start(QHostAddress address, QByteArray, QByteArray,
                            const QByteArray& privateKey) override {
        startedOn = address;
        keySeen = QByteArray(privateKey.constData(), privateKey.size());
        if (holdStart) {
            co_await startGate;
        }
        if (failStart) {
            co_return false;
        }
        invitation_ = PairingInvitation{address.toString(), 40123, QString(64, 'f'), "secret",
                                        1'765'000'000'000};
        change(PairingHost::inviting);
        co_return true;
    }
    QCoro::Task<void> close() override {
        ++closes;
        invitation_.reset();
        number_.reset();
        co_return;
    }

    void present() {
        invitation_.reset();
        number_ = QStringLiteral("042917");
        change(PairingHost::verifying);
    }
    void confirm() { change(PairingHost::paired); }
    void probe() {
        ++trips_;
        change(PairingHost::paired);
    }
    void expire() {
        invitation_.reset();
        number_.reset();
        change(PairingHost::expired);
    }

    bool holdStart = false;
    bool failStart = false;
    sessions::SessionEvent startGate;
    std::optional<QHostAddress> startedOn;
    QByteArray keySeen;
    int closes = 0;

private:
    void change(const char* state) {
        state_ = QString::fromLatin1(state);
        onChange_();
    }
    std::function<void()> onChange_;
    QString state_ = QStringLiteral("idle");
    std::optional<PairingInvitation> invitation_;
    std::optional<QString> number_;
    int trips_ = 0;
};

// The computer as the test sets it up: readiness, its addresses (or a failed read) and a host
// channel answering "create", possibly held back. Identities are kept to see their keys wiped.
class ScriptedPlatform final : public PreviewPairingPlatform {
public:
    ScriptedPlatform() : tls(messenger.hostSide(), NativePreviewPairing::channelName) {
        tls.setMethodCallHandler([this](const platform::MethodCall&, platform::MethodResult r) {
            const QByteArray key = QByteArray("KEY-") + QByteArray::number(++identityCalls);
            auto answer = MethodReply::success(StandardMap{{"certificate", QByteArray("CERT")},
                                                           {"privateKey", key},
                                                           {"der", QByteArray("DER")}});
            if (holdIdentity) {
                heldAnswers.append([r, answer] { r(answer); });
            } else {
                r(answer);
            }
        });
    }
    bool ready() const override { return isReady; }
    QString platformName() const override { return QStringLiteral("linux"); }
    QCoro::Task<IdentityResult> createIdentity() const override {
        auto created = co_await pairing::SessionIdentity::create(messenger.appSide());
        if (!created) {
            co_return std::unexpected(created.error());
        }
        auto identity = std::make_shared<pairing::SessionIdentity>(std::move(*created));
        identities.append(identity);
        co_return PreviewIdentity{identity};
    }
    QCoro::Task<std::optional<QList<QHostAddress>>> localAddresses() const override {
        ++addressReads;
        co_return addresses;
    }
    void releaseIdentities() {
        for (const auto& answer : std::exchange(heldAnswers, {})) {
            answer();
        }
    }

    bool isReady = true;
    std::optional<QList<QHostAddress>> addresses =
        QList<QHostAddress>{QHostAddress("192.168.1.20"), QHostAddress("10.8.0.2")};
    bool holdIdentity = false;
    mutable int addressReads = 0;
    int identityCalls = 0;
    mutable QList<std::shared_ptr<pairing::SessionIdentity>> identities;
    QList<std::function<void()>> heldAnswers;
    platform::EngineMessenger messenger;
    platform::MethodChannel tls;
};

struct HomeFixture {
    explicit HomeFixture(std::function<void(ScriptedPlatform&)> setUp = {}) {
        if (setUp) {
            setUp(*platform);
        }
        CompanionHomeInputs inputs;
        inputs.platform = platform;
        inputs.report = [this](PC c) { reports.append(c); };
        inputs.onPersistentPairing = [this] { ++persistentCalls; };
        inputs.simulated = [this](std::function<void()> pair) {
            pairSample = std::move(pair);
            auto* page = new QLabel(QStringLiteral("Simulated workspace"));
            page->setObjectName(QStringLiteral("SimulatedWorkspace"));
            return page;
        };
        inputs.clipboard = std::make_unique<DesktopSensitiveClipboard>(clock);
        inputs.hosts = [this](std::function<void()> onChange) -> std::shared_ptr<PairingHost> {
            if (noServer) {
                return nullptr;
            }
            auto host = std::make_shared<ScriptedHost>(std::move(onChange));
            host->holdStart = holdStart;
            host->failStart = failStart;
            hosts.append(host);
            return host;
        };
        home = std::make_unique<CompanionHome>(std::move(inputs));
        home->resize(900, 1100);
        home->show();
        homeSettle();
    }
    QPushButton* button(const QString& textOrName) const {
        for (auto* b : home->findChildren<QPushButton*>()) {
            if (b->text() == textOrName || b->objectName() == textOrName) {
                return b;
            }
        }
        return nullptr;
    }
    void click(const QString& textOrName) {
        QPushButton* b = button(textOrName);
        ASSERT_NE(b, nullptr) << textOrName.toStdString();
        b->click();
        homeSettle();
    }
    QString label(const char* name) const {
        auto* l = home->findChild<QLabel*>(name);
        return l != nullptr && l->isVisibleTo(home.get()) ? l->text() : QString();
    }
    bool shows(const QString& text) const {
        for (auto* l : home->findChildren<QLabel*>()) {
            if (l->text() == text && l->isVisibleTo(home.get())) {
                return true;
            }
        }
        return false;
    }
    void openNetwork() {
        if (!home->findChild<QComboBox*>("CompanionAddress")->isVisibleTo(home.get())) {
            click("network-connection");
        }
    }
    void shoot(const QString& name) {
        QDir().mkpath(CORVEL_SCREENSHOT_DIR);
        EXPECT_TRUE(home->grab().save(QDir(CORVEL_SCREENSHOT_DIR).filePath(name + ".png")));
    }
    ScriptedHost& lastHost() const { return *hosts.last(); }

    std::shared_ptr<ScriptedPlatform> platform = std::make_shared<ScriptedPlatform>();
    std::shared_ptr<sessions::testing::ManualSessionClock> clock =
        std::make_shared<sessions::testing::ManualSessionClock>();
    QList<PC> reports;
    int persistentCalls = 0;
    std::function<void()> pairSample;
    bool noServer = false;
    bool holdStart = false;
    bool failStart = false;
    QList<std::shared_ptr<ScriptedHost>> hosts;
    std::unique_ptr<CompanionHome> home;
};

bool allZero(const QByteArray& bytes) {
    return !bytes.isEmpty() && bytes.count('\0') == bytes.size();
}

TEST(CompanionHome, WalksFromInvitationToConfirmedPairing) {
    HomeFixture f;
    ASSERT_EQ(f.hosts.size(), 1);
    ScriptedHost& host = f.lastHost();
    EXPECT_EQ(host.startedOn, QHostAddress("192.168.1.20"));
    EXPECT_EQ(host.keySeen, "KEY-1");
    ASSERT_EQ(f.platform->identities.size(), 1);
    EXPECT_TRUE(allZero(f.platform->identities[0]->privateKey()));
    EXPECT_EQ(f.reports, (QList<PC>{PC::idle, PC::inviting}));
    EXPECT_EQ(f.label("CompanionCardTitle"), "Scan to pair");
    EXPECT_EQ(f.label("CompanionComputer"), "Computer: Studio desk");
    EXPECT_FALSE(f.home->loading());
    EXPECT_FALSE(f.home->message().has_value());
    auto* qr = dynamic_cast<InvitationQr*>(f.home->findChild<QWidget*>("InvitationQr"));
    ASSERT_NE(qr, nullptr);
    const QString code = host.invitation()->encode();
    EXPECT_EQ(qr->text(), code);
    EXPECT_GT(qr->modules(), 20);
    EXPECT_EQ(qr->accessibleDescription(),
              "Desktop pairing QR code. Scan with Brimwell on your phone.");
    f.shoot("companion_home_scan");

    f.click("Use pairing code instead");
    EXPECT_EQ(f.label("CompanionCardTitle"), "Use a pairing code");
    auto* codeBox = f.home->findChild<QPlainTextEdit*>("CompanionCode");
    ASSERT_NE(codeBox, nullptr);
    EXPECT_TRUE(codeBox->isVisibleTo(f.home.get()));
    EXPECT_EQ(codeBox->toPlainText(), code);
    EXPECT_FALSE(qr->isVisibleTo(f.home.get()));
    f.click("Copy pairing code");
    EXPECT_EQ(f.home->message(), "Invitation copied. Treat it as a temporary password.");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
    f.shoot("companion_home_code");
    f.click("Show QR code");
    EXPECT_TRUE(qr->isVisibleTo(f.home.get()));

    host.present();
    homeSettle();
    EXPECT_EQ(f.label("CompanionCardTitle"), "Confirm this number on your phone");
    EXPECT_EQ(f.label("CompanionConfirmationNumber"), "042917");
    EXPECT_TRUE(
        f.shows("Waiting for your phone to confirm. This desktop will update "
                "automatically."));
    EXPECT_FALSE(qr->isVisibleTo(f.home.get()));
    f.shoot("companion_home_verifying");

    host.confirm();
    host.probe();
    host.probe();
    homeSettle();
    EXPECT_EQ(f.label("CompanionCardTitle"), "Pairing confirmed");
    EXPECT_TRUE(f.shows("Next: verify your first sync"));
    EXPECT_EQ(f.label("CompanionRoundTrips"), "Successful round trips: 2");
    EXPECT_EQ(f.reports.mid(2),
              (QList<PC>{PC::verifying, PC::confirmed, PC::confirmed, PC::confirmed}));
    f.shoot("companion_home_paired");

    host.expire();
    homeSettle();
    EXPECT_EQ(f.label("CompanionCardTitle"), "Invitation or session expired");
    EXPECT_EQ(f.reports.last(), PC::expired);

    // Leaving the home closes its server and takes the copied credential off the clipboard.
    f.home.reset();
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST(CompanionHome, WithoutReadinessOnlyTheSampleAndPersistentPairingRemain) {
    HomeFixture f([](ScriptedPlatform& p) { p.isReady = false; });
    EXPECT_EQ(f.platform->addressReads, 0);
    EXPECT_TRUE(f.hosts.isEmpty());
    EXPECT_TRUE(f.reports.isEmpty());
    EXPECT_EQ(f.label("CompanionCardTitle"), "Pair with your mobile app");
    f.openNetwork();
    EXPECT_FALSE(f.button("New invitation")->isEnabled());
    EXPECT_FALSE(f.button("Refresh addresses")->isEnabled());
    f.shoot("companion_home_not_ready");

    f.click("Persistent pairing setup (development)");
    EXPECT_EQ(f.persistentCalls, 1);
    EXPECT_EQ(f.reports, QList<PC>{PC::ended});
    f.click("decline-pairing");
    EXPECT_TRUE(f.home->simulating());
    EXPECT_NE(f.home->findChild<QLabel*>("SimulatedWorkspace"), nullptr);
}

TEST(CompanionHome, AddressesDecideWhereTheHostListens) {
    struct Case {
        const char* name;
        std::optional<QList<QHostAddress>> addresses;
        std::optional<QHostAddress> selected;
        const char* message;
        PC lastReport;
    };
    const QHostAddress a("192.168.1.20");
    const QHostAddress b("10.8.0.2");
    const Case cases[] = {
        {"two addresses", QList<QHostAddress>{a, b}, a, nullptr, PC::inviting},
        {"one address listed twice", QList<QHostAddress>{b, a, b}, b, nullptr, PC::inviting},
        {"no address", QList<QHostAddress>{}, std::nullopt,
         "Connect this computer to your local network, then refresh addresses.", PC::idle},
        {"unreadable", std::nullopt, std::nullopt, "Local addresses could not be read. Try again.",
         PC::failed},
    };
    for (const Case& c : cases) {
        HomeFixture f([&c](ScriptedPlatform& p) { p.addresses = c.addresses; });
        EXPECT_EQ(f.home->selectedAddress(), c.selected) << c.name;
        EXPECT_EQ(f.hosts.size(), c.selected ? 1 : 0) << c.name;
        EXPECT_EQ(f.home->message(), c.message ? std::optional<QString>(c.message) : std::nullopt)
            << c.name;
        ASSERT_FALSE(f.reports.isEmpty()) << c.name;
        EXPECT_EQ(f.reports.last(), c.lastReport) << c.name;
        EXPECT_FALSE(f.home->loading()) << c.name;
        if (c.addresses && c.addresses->size() == 3) {
            EXPECT_EQ(f.home->addresses(), (QList<QHostAddress>{b, a})) << c.name;
        }
        if (!c.selected) {
            f.openNetwork();
            EXPECT_FALSE(f.button("New invitation")->isEnabled()) << c.name;
            EXPECT_TRUE(f.button("Refresh addresses")->isEnabled()) << c.name;
            f.shoot(QString("companion_home_%1").arg(QString(c.name).replace(' ', '_')));
        }
    }
}

TEST(CompanionHome, RefreshKeepsTheSelectionWhenStillThereAndEndsTheHost) {
    const QHostAddress a("192.168.1.20");
    const QHostAddress b("10.8.0.2");
    const QHostAddress c("172.16.4.9");
    struct Case {
        QList<QHostAddress> after;
        QHostAddress selected;
    };
    const Case cases[] = {{{c, b}, b}, {{c, a}, c}};
    for (const Case& k : cases) {
        HomeFixture f;
        f.openNetwork();
        // Choosing another address ends the session at once; a new invitation waits for the
        // owner.
        f.home->findChild<QComboBox*>("CompanionAddress")->activated(1);
        homeSettle();
        EXPECT_EQ(f.home->selectedAddress(), b);
        EXPECT_EQ(f.lastHost().closes, 1);
        EXPECT_EQ(f.reports.last(), PC::ended);
        EXPECT_EQ(f.hosts.size(), 1);
        EXPECT_EQ(f.label("CompanionCardTitle"), "Pair with your mobile app");
        f.click("New invitation");
        ASSERT_EQ(f.hosts.size(), 2);
        EXPECT_EQ(f.lastHost().startedOn, b);
        EXPECT_TRUE(f.button("End session")->isVisibleTo(f.home.get()));

        f.platform->addresses = k.after;
        const int reportsBefore = int(f.reports.size());
        f.click("Refresh addresses");
        EXPECT_EQ(f.home->selectedAddress(), k.selected);
        EXPECT_EQ(f.lastHost().closes, 1);
        EXPECT_EQ(f.hosts.size(), 2);
        EXPECT_EQ(f.reports.mid(reportsBefore), QList<PC>{PC::idle});
        EXPECT_EQ(f.home->message(),
                  "Network addresses refreshed. Choose New invitation for a "
                  "fresh QR and pairing code.");
        EXPECT_FALSE(f.button("End session")->isVisibleTo(f.home.get()));
    }
}

TEST(CompanionHome, TheSampleEndsTheHostAndItsPairButtonStartsAFreshOne) {
    HomeFixture f;
    f.click("decline-pairing");
    EXPECT_TRUE(f.home->simulating());
    EXPECT_EQ(f.hosts[0]->closes, 1);
    EXPECT_EQ(f.reports.last(), PC::ended);
    f.shoot("companion_home_simulated");

    ASSERT_TRUE(f.pairSample);
    f.pairSample();
    homeSettle();
    EXPECT_FALSE(f.home->simulating());
    EXPECT_EQ(f.home->findChild<QLabel*>("SimulatedWorkspace"), nullptr);
    ASSERT_EQ(f.hosts.size(), 2);
    EXPECT_EQ(f.lastHost().state(), "inviting");
    EXPECT_EQ(f.reports.mid(f.reports.size() - 2), (QList<PC>{PC::idle, PC::inviting}));
}

TEST(CompanionHome, ASupersededStartKeepsNoHostAndNoKey) {
    // The identity arrives after the owner left for the sample: no host is made.
    HomeFixture waiting([](ScriptedPlatform& p) { p.holdIdentity = true; });
    EXPECT_TRUE(waiting.home->loading());
    // A second press while the first start runs does nothing.
    waiting.openNetwork();
    EXPECT_FALSE(waiting.button("New invitation")->isEnabled());
    waiting.click("decline-pairing");
    waiting.platform->releaseIdentities();
    homeSettle();
    EXPECT_EQ(waiting.platform->identityCalls, 1);
    ASSERT_EQ(waiting.platform->identities.size(), 1);
    EXPECT_TRUE(allZero(waiting.platform->identities[0]->privateKey()));
    EXPECT_TRUE(waiting.hosts.isEmpty());
    EXPECT_EQ(waiting.reports.last(), PC::ended);

    // The server was starting when the owner ended the session: it is closed, its key wiped,
    // and its late changes report nothing.
    HomeFixture starting;
    starting.holdStart = true;
    starting.openNetwork();
    starting.click("End session");
    starting.click("New invitation");
    ASSERT_EQ(starting.hosts.size(), 2);
    ScriptedHost& late = starting.lastHost();
    EXPECT_EQ(late.keySeen, "KEY-2");
    starting.click("Persistent pairing setup (development)");
    EXPECT_EQ(starting.persistentCalls, 1);
    const auto reportsBefore = starting.reports;
    late.startGate.complete();
    homeSettle();
    EXPECT_EQ(late.closes, 2);
    EXPECT_TRUE(allZero(starting.platform->identities[1]->privateKey()));
    EXPECT_EQ(starting.reports, reportsBefore);
    EXPECT_EQ(starting.label("CompanionCardTitle"), "Pair with your mobile app");
    EXPECT_FALSE(starting.home->loading());
}

TEST(CompanionHome, AFailedStartIsReportedAndTheHomeStaysUsable) {
    for (const bool noServer : {false, true}) {
        HomeFixture f;
        f.failStart = !noServer;
        f.noServer = noServer;
        f.openNetwork();
        f.click("New invitation");
        EXPECT_EQ(f.reports.last(), PC::failed);
        EXPECT_EQ(f.home->message(),
                  "Could not start secure pairing. Check app signing, local network permission "
                  "and protected identity storage.");
        EXPECT_FALSE(f.home->loading());
        EXPECT_FALSE(f.button("End session")->isVisibleTo(f.home.get()));
        EXPECT_TRUE(allZero(f.platform->identities.last()->privateKey()));
        if (!noServer) {
            EXPECT_EQ(f.lastHost().closes, 1);
        }
        EXPECT_TRUE(f.button("New invitation")->isEnabled());
        if (noServer) {
            f.shoot("companion_home_start_failed");
        }
    }
}

TEST(CompanionHome, StartsOverTheNativePlatformAndItsHostChannel) {
    platform::EngineMessenger messenger;
    platform::MethodChannel tls(messenger.hostSide(), NativePreviewPairing::channelName);
    tls.setMethodCallHandler([](const platform::MethodCall&, platform::MethodResult r) {
        r(MethodReply::success(StandardMap{{"certificate", QByteArray("CERT")},
                                           {"privateKey", QByteArray("NATIVE-KEY")},
                                           {"der", QByteArray("DER")}}));
    });
    QList<std::shared_ptr<ScriptedHost>> hosts;
    CompanionHomeInputs inputs;
    inputs.platform =
        std::make_shared<NativePreviewPairing>("linux", true, messenger.appSide(), [] {
            return QList<QHostAddress>{QHostAddress("127.0.0.1"), QHostAddress("169.254.0.7"),
                                       QHostAddress("192.168.7.7")};
        });
    inputs.hosts = [&hosts](std::function<void()> onChange) {
        hosts.append(std::make_shared<ScriptedHost>(std::move(onChange)));
        return hosts.last();
    };
    CompanionHome home(std::move(inputs));
    homeSettle();
    ASSERT_EQ(hosts.size(), 1);
    EXPECT_EQ(hosts[0]->startedOn, QHostAddress("192.168.7.7"));
    EXPECT_EQ(hosts[0]->keySeen, "NATIVE-KEY");
    EXPECT_EQ(home.addresses(), QList<QHostAddress>{QHostAddress("192.168.7.7")});
}

}  // namespace
}  // namespace brimwell::desktop
