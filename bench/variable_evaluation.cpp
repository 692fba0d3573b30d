// links: vesk_live Qt6::Core Qt6::Widgets
// Payloads per second through a custom variable: a plain number (analog,
// percent limits), a JSON payload narrowed by a path, and a text evaluated by
// rules. Each case runs 1,000,000 payloads.
#include "live/custom_variable.h"
#include "live/evaluation.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace
{
// Each benchmark sets up one variable, then feeds it a short cycle of prepared payloads through
// DoValueChange and reads the result back. Setup and payload strings are made before the timed
// loop, so the loop measures the evaluation itself. The fixed iteration count gives all three
// cases the same amount of work.
constexpr int64_t cPayloads = 1000000;

// Lets unique_ptr release the variable through TItem::Free instead of a plain delete.
struct ItemDeleter
{
    void operator()(TItem* aItem) const { TItem::Free(aItem); }
};

void BM_PlainNumber(benchmark::State& aState)
{
    std::unique_ptr<TResourceCustomVariable, ItemDeleter> variable(new TResourceCustomVariable());
    const QString payloads[] = {QStringLiteral("21,5"), QStringLiteral("22.25"), QStringLiteral("130"),
                                QStringLiteral("-3")};
    size_t i = 0;
    for (auto _ : aState)
    {
        // The mask works because the array has four entries, a power of two: i = 5 gives 5 & 3 =
        // 1, the second payload. Changing the number of payloads means changing the mask.
        variable->DoValueChange(payloads[i++ & 3], false);
        // Reading the value through DoNotOptimize keeps the compiler from dropping the result as
        // unused.
        benchmark::DoNotOptimize(variable->Value().FloatValue);
    }
    aState.SetItemsProcessed(aState.iterations());
}

void BM_JSONWithPath(benchmark::State& aState)
{
    std::unique_ptr<TResourceCustomVariable, ItemDeleter> variable(new TResourceCustomVariable());
    variable->SetSubscribeParseMode(vpmJSONDirect);
    variable->SetSubscribeJSONPath(QStringLiteral("sensor.values[1].temperature"));
    variable->SetAnalogLimitMode(almOutdoorTemperatureCelsius);
    const QString payloads[] = {
        QStringLiteral(R"({"sensor":{"id":"garden","values":[{"temperature":1.5},{"temperature":12.25,"unit":"C"}]},"battery":97})"),
        QStringLiteral(R"({"sensor":{"id":"garden","values":[{"temperature":2.5},{"temperature":-4.75,"unit":"C"}]},"battery":96})"),
    };
    size_t i = 0;
    for (auto _ : aState)
    {
        // Two payloads, so the mask is 1 and successive calls carry different temperatures.
        variable->DoValueChange(payloads[i++ & 1], false);
        benchmark::DoNotOptimize(variable->Value().FloatValue);
    }
    aState.SetItemsProcessed(aState.iterations());
}

void BM_TextWithRules(benchmark::State& aState)
{
    std::unique_ptr<TResourceCustomVariable, ItemDeleter> variable(new TResourceCustomVariable());
    variable->SetDataType(vdtWeather);
    variable->Evaluations()->BuildOpenWeatherMap(nullptr);
    const QString payloads[] = {QStringLiteral("01d"), QStringLiteral("10n"), QStringLiteral("50d"),
                                QStringLiteral("unknown")};
    size_t i = 0;
    for (auto _ : aState)
    {
        // Four payloads again, three of them icon codes and one a text of another form.
        variable->DoValueChange(payloads[i++ & 3], false);
        benchmark::DoNotOptimize(variable->Value().StrValue.size());
    }
    // One iteration is one payload, so the reported items per second are payloads per second.
    aState.SetItemsProcessed(aState.iterations());
}
} // namespace

BENCHMARK(BM_PlainNumber)->Iterations(cPayloads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONWithPath)->Iterations(cPayloads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextWithRules)->Iterations(cPayloads)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Initialize removes the options it recognises from argv, and has to run before the benchmarks
    // do.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
