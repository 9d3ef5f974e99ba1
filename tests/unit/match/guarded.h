// Bytes placed flush against an inaccessible page, so that reading one byte past them (or,
// with `Side::before`, one byte before them) faults in any build, not only under a sanitizer.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string_view>

class GuardedBytes {
  public:
    enum class Side { after, before };

    explicit GuardedBytes(std::string_view bytes, Side side = Side::after) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        data_pages_ = (bytes.size() + page_ - 1) / page_ + 1;
        size_ = (data_pages_ + 2) * page_;
        void* m = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::runtime_error("mmap");
        base_ = static_cast<char*>(m);
        char* usable = base_ + page_;  // guard page, usable pages, guard page
        mprotect(usable, data_pages_ * page_, PROT_READ | PROT_WRITE);
        data_ = side == Side::after ? usable + data_pages_ * page_ - bytes.size() : usable;
        std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedBytes() { munmap(base_, size_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    char* data() { return data_; }

  private:
    size_t page_ = 0, data_pages_ = 0, size_ = 0;
    char* base_ = nullptr;
    char* data_ = nullptr;
};
