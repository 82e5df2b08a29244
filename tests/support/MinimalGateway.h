#pragma once
// A gateway whose required calls answer empty; everything else stays the contract's own (not
// configured). Fakes override the calls they script.

#include "Utils/Gateway/API.h"

namespace Lexiwand::Testing {

class MinimalGateway : public Utils::Gateway::API {
public:
    Platform::Task<std::optional<Utils::Gateway::DictionaryCatalogResponse>> GetDictionaryCatalog(
        Platform::CancellationToken) override {
        co_return std::nullopt;
    }
    Platform::Task<Utils::Gateway::WordContextTranslateResponse> TranslateWordContext(QString, QString, QString, QString,
                                                                                      QString, QString,
                                                                                      Platform::CancellationToken) override {
        co_return Utils::Gateway::WordContextTranslateResponse{};
    }
    Platform::Task<Utils::Gateway::LexinookResponse> Lexinook(QString, QString, QString, QString, QString, QString,
                                                              QString, QString, Platform::CancellationToken) override {
        co_return Utils::Gateway::LexinookResponse{};
    }
};

}  // namespace Lexiwand::Testing
