#pragma once
// The shop's shared bill book as this run uses it: when "config_p.ini" names one, a sender starts
// beside the local book and copies every booked row to it. The booking only tells it.
#include <memory>

#include "records/shared_book_sender.h"

namespace corvanta {

/// Starts the sender when the options name a shared book (nothing otherwise). The runtime's timer
/// asks it now and then to go on, so that a server that was away gets the rows once it is back.
void start_shared_book();

/// Stops the sender (the end of the run, the book closed).
void stop_shared_book();

/// A row was booked in the local book. Returns at once.
void shared_book_rows_added();

/// The sender of this run; null while no shared book is used.
std::shared_ptr<SharedBookSender> shared_book_sender();

}  // namespace corvanta
