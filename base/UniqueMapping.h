// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <sys/mman.h>
#include <utility>

// Owns one memory mapping and unmaps it exactly once.
class UniqueMapping
{
public:
    UniqueMapping() = default;
    ~UniqueMapping() { reset(); }

    // Anonymous pages that a child forked later shares with this process: a write on
    // either side is seen by the other. Empty when the system refuses, with errno set.
    static UniqueMapping sharedAnonymous(std::size_t size)
    {
        void* address =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return address == MAP_FAILED ? UniqueMapping() : UniqueMapping(address, size);
    }

    // A file's first size bytes, shared with every process that maps the same file.
    static UniqueMapping sharedFile(int fd, std::size_t size)
    {
        void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        return address == MAP_FAILED ? UniqueMapping() : UniqueMapping(address, size);
    }

    UniqueMapping(UniqueMapping&& other) noexcept
        : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0))
    {
    }
    UniqueMapping& operator=(UniqueMapping&& other) noexcept
    {
        if (this != &other) {
            reset();
            address_ = std::exchange(other.address_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    UniqueMapping(const UniqueMapping&) = delete;
    UniqueMapping& operator=(const UniqueMapping&) = delete;

    void* get() const { return address_; }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return address_ != nullptr; }

    void reset()
    {
        if (address_)
            ::munmap(address_, size_);
        address_ = nullptr;
        size_ = 0;
    }

private:
    UniqueMapping(void* address, std::size_t size) : address_(address), size_(size) {}

    void* address_ = nullptr;
    std::size_t size_ = 0;
};
