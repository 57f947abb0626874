#pragma once
// Line objects for sender and receiver tests.

#include "mTNetzHW.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// Records every level driven, with its time; reads back what was driven last,
// or its opposite.
class AufzeichnendeLeitung : public TNetzHW
{
public:
    using Clock = std::chrono::steady_clock;

    bool verkehrt = false;
    // Called on the driving thread after the n-th drive (n from 1).
    std::function<void(int n)> nachSetzen;

    void SetzeLeitung(bool level) override
    {
        int n = 0;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FPegel.push_back(level);
            FZeiten.push_back(Clock::now());
            n = static_cast<int>(FPegel.size());
        }
        if (nachSetzen)
            nachSetzen(n);
    }
    bool LiesLeitung() override
    {
        std::lock_guard<std::mutex> lock(FMutex);
        const bool zuletzt = !FPegel.empty() && FPegel.back();
        return verkehrt ? !zuletzt : zuletzt;
    }
    std::vector<bool> pegel() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FPegel;
    }
    std::vector<Clock::time_point> zeiten() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FZeiten;
    }

private:
    mutable std::mutex FMutex;
    std::vector<bool> FPegel;
    std::vector<Clock::time_point> FZeiten;
};

// Plays frames to a receiver by the order of its reads, not by time: the
// first read of a frame gives its start bit, the next twenty its bits; in
// between and afterwards the line reads off.
class FolgeLeitung : public TNetzHW
{
public:
    // 20 levels, bit 1 first.
    void rahmen(const std::vector<bool>& bits)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FFolge.push_back(true);
        FFolge.insert(FFolge.end(), bits.begin(), bits.end());
    }
    // The line held on from now on.
    void dauerhaftAn()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FDauerAn = true;
    }
    bool LiesLeitung() override
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (FFolge.empty())
            return FDauerAn;
        const bool level = FFolge.front();
        FFolge.pop_front();
        return level;
    }

private:
    std::mutex FMutex;
    std::deque<bool> FFolge;
    bool FDauerAn = false;
};
