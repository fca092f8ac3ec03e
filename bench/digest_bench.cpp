// Throughput of the three digests beside OpenSSL's MD5 and SHA-1, zlib's crc32 and a plain
// byte-loop CRC-32, all over the same random data in 64 KiB blocks (the hash job's size).
#include <benchmark/benchmark.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "digest/crc32.h"
#include "digest/md5.h"
#include "digest/sha1.h"

namespace {

constexpr size_t kBlockSize = 64 * 1024;
constexpr size_t kDataSize = 64 * 1024 * 1024;

const std::vector<uint8_t>& benchData() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes(kDataSize);
        std::mt19937_64 random(42);
        for (size_t i = 0; i < bytes.size(); i += 8) {
            const uint64_t value = random();
            for (int j = 0; j < 8; ++j) {
                bytes[i + j] = uint8_t(value >> (8 * j));
            }
        }
        return bytes;
    }();
    return data;
}

// Calls hashBlock on each 64 KiB block of the data in turn, one pass per iteration.
template <typename HashBlock>
void runOverBlocks(benchmark::State& state, HashBlock hashBlock) {
    const std::vector<uint8_t>& data = benchData();
    for (auto _ : state) {
        for (size_t offset = 0; offset < data.size(); offset += kBlockSize) {
            hashBlock(data.data() + offset, kBlockSize);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_Crc32Update(benchmark::State& state) {
    uint32_t crc = kCrc32Start;
    runOverBlocks(state, [&](const uint8_t* block, size_t length) { crc32Update(crc, block, length); });
    benchmark::DoNotOptimize(crc);
}

// The plain byte loop: the interleaved lanes of crc32Update must outrun it at least threefold.
void BM_Crc32PlainByteLoop(benchmark::State& state) {
    uint32_t crc = kCrc32Start;
    runOverBlocks(state, [&](const uint8_t* block, size_t length) { crc32UpdatePlain(crc, block, length); });
    benchmark::DoNotOptimize(crc);
}

void BM_ZlibCrc32(benchmark::State& state) {
    uLong crc = crc32(0, nullptr, 0);
    runOverBlocks(state, [&](const uint8_t* block, size_t length) { crc = crc32_z(crc, block, length); });
    benchmark::DoNotOptimize(crc);
}

void BM_Md5Update(benchmark::State& state) {
    Md5Context context;
    md5Init(context);
    runOverBlocks(state, [&](const uint8_t* block, size_t length) {
        md5Update(context, block, length);
    });
    benchmark::DoNotOptimize(context.state);
}

void BM_OpenSslMd5(benchmark::State& state) {
    MD5_CTX context;
    MD5_Init(&context);
    runOverBlocks(state, [&](const uint8_t* block, size_t length) { MD5_Update(&context, block, length); });
    benchmark::DoNotOptimize(context.A);
}

void BM_Sha1Update(benchmark::State& state) {
    class SHA1 sha1;  // "class": OpenSSL has a function of that name
    sha1.reset();
    runOverBlocks(state, [&](const uint8_t* block, size_t length) {
        // A real run stops at 2^61 bytes; the benchmark never gets near that.
        sha1.update(block, length);
    });
    benchmark::DoNotOptimize(sha1.digestWords);
}

void BM_Sha1UpdateHardware(benchmark::State& state) {
    if (!sha1UseHardware(true)) {
        state.SkipWithError("no SHA extensions on this processor");
        return;
    }
    BM_Sha1Update(state);
}

void BM_Sha1UpdatePortable(benchmark::State& state) {
    sha1UseHardware(false);
    BM_Sha1Update(state);
    sha1UseHardware(true);
}

void BM_OpenSslSha1(benchmark::State& state) {
    SHA_CTX context;
    SHA1_Init(&context);
    runOverBlocks(state, [&](const uint8_t* block, size_t length) { SHA1_Update(&context, block, length); });
    benchmark::DoNotOptimize(context.h0);
}

}  // namespace

BENCHMARK(BM_Crc32Update)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32PlainByteLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5Update)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslMd5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1UpdateHardware)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1UpdatePortable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslSha1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
