// Cost of handing blocks to the dispatch queues and of the inline path of RtcDispatcherQ.
#include "platform/dispatch/dispatch_queue.h"

#include <benchmark/benchmark.h>

#include <atomic>

#include "platform/dispatch/semaphore.h"
#include "sdk/MirelRtcRoom/common/RtcDispatcherQ.h"

using platform::dispatch::DispatchQueue;

static void BM_SerialAsyncThroughput(benchmark::State& state) {
  auto queue = DispatchQueue::CreateSerial("bench");
  std::atomic<int64_t> ran{0};
  for (auto _ : state) queue->Async([&] { ran.fetch_add(1, std::memory_order_relaxed); });
  // On a serial queue this empty block runs after every block queued above, so the count is
  // complete and no block still refers to `ran` when it goes out of scope. It stands outside the
  // loop, so the wait is not timed.
  queue->Sync([] {});
  state.SetItemsProcessed(ran.load());
}
BENCHMARK(BM_SerialAsyncThroughput);

static void BM_SerialSyncRoundTrip(benchmark::State& state) {
  auto queue = DispatchQueue::CreateSerial("bench");
  for (auto _ : state) queue->Sync([] {});
}
BENCHMARK(BM_SerialSyncRoundTrip);

static void BM_ConcurrentAsyncThroughput(benchmark::State& state) {
  auto queue = DispatchQueue::CreateConcurrent("bench");
  std::atomic<int64_t> ran{0};
  for (auto _ : state) queue->Async([&] { ran.fetch_add(1, std::memory_order_relaxed); });
  // Blocks of a concurrent queue may overlap, so the wait for them takes a barrier, which starts
  // once the earlier blocks have ended.
  queue->BarrierSync([] {});
  state.SetItemsProcessed(ran.load());
}
BENCHMARK(BM_ConcurrentAsyncThroughput);

static void BM_RtcDispatcherQInlineAsync(benchmark::State& state) {
  RtcDispatcherQ q("pub");
  // The loop runs inside a block of `q` itself, so asyncQueue is called from its own queue.
  q.syncQueue([&] {
    for (auto _ : state) q.asyncQueue([] {});
  });
}
BENCHMARK(BM_RtcDispatcherQInlineAsync);

BENCHMARK_MAIN();
