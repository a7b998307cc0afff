#include "corvel_data/capture/native_table.h"

namespace corvel::data {

QString nativeStorageName(NativeStorageV1 storage) {
    switch (storage) {
        case NativeStorageV1::text:
            return QStringLiteral("text");
        case NativeStorageV1::integer:
            return QStringLiteral("integer");
        case NativeStorageV1::real:
            return QStringLiteral("real");
        case NativeStorageV1::blob:
            return QStringLiteral("blob");
    }
    return {};
}

QString toString(NativeStorageV1 storage) {
    return QStringLiteral("NativeStorageV1.") + nativeStorageName(storage);
}

}  // namespace corvel::data
