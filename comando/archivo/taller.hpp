// Threads that do pieces of work handed in one after another, while the
// calling thread waits for each in the order it handed them in: a listing's
// blocks of rows, an import's batches of lines. With no thread to be had,
// the caller does each piece itself when it waits for it.
#ifndef COMANDO_TALLER_HPP
#define COMANDO_TALLER_HPP

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace comando {

// The threads a piece of work may be spread over: the cores this process
// may run on (its affinity, as taskset and containers set it), at most 16,
// and no more than its address space has room for (ulimit -v).
unsigned hilos_de_trabajo();

// `encargo` is any type with a `bool hecho` for the workshop to keep; it
// does the work with `hacer`, which catches what the work throws.
template <typename encargo> class taller {
public:
    taller(unsigned hilos, std::function<void(encargo&)> hacer) : hacer_(std::move(hacer)) {
        try {
            for (unsigned i = 0; i < hilos; ++i) {
                hilos_.emplace_back([this] { trabajar(); });
            }
        } catch (const std::system_error&) {
            // As many as the system gives; none is enough too.
        }
    }
    taller(const taller&) = delete;
    taller& operator=(const taller&) = delete;
    taller(taller&&) = delete;
    taller& operator=(taller&&) = delete;
    ~taller() {
        {
            const std::lock_guard<std::mutex> cerrojo(mutex_);
            cerrado_ = true;
        }
        hay_trabajo_.notify_all();
    } // the threads are joined after this, as hilos_ goes; each ends its piece first

    void encargar(encargo& e) {
        {
            const std::lock_guard<std::mutex> cerrojo(mutex_);
            e.hecho = false;
            cola_.push_back(&e);
        }
        hay_trabajo_.notify_one();
    }

    // Returns once `e`, the oldest handed in and not yet awaited, is done.
    void esperar(encargo& e) {
        std::unique_lock<std::mutex> cerrojo(mutex_);
        if (hilos_.empty()) {
            cola_.pop_front(); // the oldest is `e`
            cerrojo.unlock();
            hacer_(e);
            return;
        }
        hecho_.wait(cerrojo, [&] { return e.hecho; });
    }

private:
    void trabajar() {
        std::unique_lock<std::mutex> cerrojo(mutex_);
        for (;;) {
            hay_trabajo_.wait(cerrojo, [&] { return cerrado_ || !cola_.empty(); });
            if (cerrado_) {
                return;
            }
            encargo& e = *cola_.front();
            cola_.pop_front();
            cerrojo.unlock();
            hacer_(e);
            cerrojo.lock();
            e.hecho = true;
            hecho_.notify_all();
        }
    }

    std::function<void(encargo&)> hacer_;
    std::mutex mutex_;
    std::condition_variable hay_trabajo_;
    std::condition_variable hecho_;
    std::deque<encargo*> cola_;
    bool cerrado_ = false;
    std::vector<std::jthread> hilos_; // last: the threads go first, while all the above still stands
};

} // namespace comando

#endif
