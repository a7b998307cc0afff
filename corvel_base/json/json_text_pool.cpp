#include "corvel_base/json/json_text_pool.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <mutex>
#include <vector>

namespace corvel::base {

struct JsonTextPool::State {
    static constexpr qsizetype kBlockUnits = 16 * 1024;

    explicit State(qsizetype mostUnits) : mostUnits(mostUnits) {}

    const qsizetype mostUnits;
    std::mutex mutex;
    QHash<QStringView, QString> texts;  // views into the blocks
    std::vector<std::unique_ptr<char16_t[]>> blocks;
    qsizetype blockFree = 0;
    qsizetype units = 0;
};

JsonTextPool::JsonTextPool(qsizetype mostUnits) : state_(std::make_unique<State>(mostUnits)) {}

JsonTextPool::~JsonTextPool() = default;

JsonTextPool& JsonTextPool::shared() {
    // Never destroyed: the texts handed out must outlive every value, even during exit.
    static auto* pool = new JsonTextPool(256 * 1024);
    return *pool;
}

QString JsonTextPool::intern(const QString& text) {
    const qsizetype size = text.size();
    if (size == 0 || size > kLongest) {
        return text;
    }
    State& state = *state_;
    const std::lock_guard lock(state.mutex);
    if (const auto found = state.texts.constFind(QStringView(text)); found != state.texts.cend()) {
        return found.value();
    }
    if (state.units + size > state.mostUnits) {
        return text;
    }
    // Each text ends in a zero unit, as a QString's own buffer does, for code that counts on it.
    const qsizetype stored = size + 1;
    if (state.blockFree < stored) {
        state.blocks.push_back(std::make_unique<char16_t[]>(State::kBlockUnits));
        state.blockFree = State::kBlockUnits;
    }
    char16_t* copy = state.blocks.back().get() + (State::kBlockUnits - state.blockFree);
    std::copy_n(reinterpret_cast<const char16_t*>(text.constData()), size, copy);
    copy[size] = u'\0';
    state.blockFree -= stored;
    state.units += size;
    QString kept = QString::fromRawData(reinterpret_cast<const QChar*>(copy), size);
    state.texts.insert(QStringView(copy, size), kept);
    return kept;
}

}  // namespace corvel::base
