#pragma once
// Line objects for sender and receiver tests.

#include "mTNetzHW.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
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

// A line given as a record that the test writes: the whole line's changes at
// instants (ns) of its own, with no clock. The receiver's waits return at once
// with what the record says, and every instant it asks for is kept.
class PlanLeitung : public TNetzHW
{
public:
    explicit PlanLeitung(std::vector<station::Flanke> plan) : FPlan(std::move(plan)) {}

    // Runs on the receiver's thread when a start edge is found, before the
    // edge is returned (a rate chosen while the receiver waited).
    std::function<void()> beimStart;

    station::Zeit Jetzt() override { return 0; }
    station::Zeit WarteAufStart(station::Zeit ab, std::int32_t, const station::Halt& halt) override
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FSuchen.push_back(ab);
        }
        station::Zeit start = -1;
        if (pegelBei(ab)) {
            start = ab;
        } else {
            for (const station::Flanke& f : FPlan) {
                if (f.zeit > ab && f.pegel) {
                    start = f.zeit;
                    break;
                }
            }
        }
        if (start < 0) {
            // The record ends here: the line stays off until the stop.
            while (!halt())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return -1;
        }
        if (beimStart)
            beimStart();
        return start;
    }
    bool LiesPegel(const station::Zeit* zeiten, int anzahl, std::uint8_t* pegel,
                   const station::Halt&) override
    {
        std::lock_guard<std::mutex> lock(FMutex);
        for (int i = 0; i < anzahl; ++i) {
            FGelesen.push_back(zeiten[i]);
            pegel[i] = pegelBei(zeiten[i]) ? 1 : 0;
        }
        return true;
    }
    // Where each search for a start bit began, and every instant read.
    std::vector<station::Zeit> suchen() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FSuchen;
    }
    std::vector<station::Zeit> gelesen() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FGelesen;
    }

    // The changes of frames sent from instant beginn at bit time takt (ns),
    // each a start bit, 20 bits and a rest of 3, back to back.
    static void rahmenAb(std::vector<station::Flanke>& plan, station::Zeit beginn,
                         station::Zeit takt, const std::vector<std::vector<bool>>& rahmen)
    {
        bool zuletzt = !plan.empty() && plan.back().pegel;
        station::Zeit t = beginn;
        for (const std::vector<bool>& bits : rahmen) {
            std::vector<bool> pegel{true};
            pegel.insert(pegel.end(), bits.begin(), bits.end());
            pegel.insert(pegel.end(), {false, false, false});
            for (const bool p : pegel) {
                if (p != zuletzt)
                    plan.push_back({t, p});
                zuletzt = p;
                t += takt;
            }
        }
    }

private:
    bool pegelBei(station::Zeit t) const
    {
        bool pegel = false;
        for (const station::Flanke& f : FPlan) {
            if (f.zeit > t)
                break;
            pegel = f.pegel;
        }
        return pegel;
    }

    const std::vector<station::Flanke> FPlan;
    mutable std::mutex FMutex;
    std::vector<station::Zeit> FSuchen;
    std::vector<station::Zeit> FGelesen;
};
