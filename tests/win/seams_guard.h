// Saves a record of test seams when made and puts it back when destroyed, so that whatever
// a test or fixture replaces in it lasts for that test alone.
#pragma once

template <typename Seams>
class SeamsGuard {
public:
    explicit SeamsGuard(Seams& seams) : seams_(seams), saved_(seams) {}
    ~SeamsGuard() { seams_ = saved_; }
    SeamsGuard(const SeamsGuard&) = delete;
    SeamsGuard& operator=(const SeamsGuard&) = delete;

private:
    Seams& seams_;
    const Seams saved_;
};
