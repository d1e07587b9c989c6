#pragma once
// The simulator for the GUI tests that collect places: one for the whole suite, standing in for
// every service's host, with pacing off, quick retries and a key the simulator never slows.

#include <gtest/gtest.h>

#include "net/Exchange.h"
#include "net/Pacer.h"
#include "support/MapSim.h"
#include "tests/collect/PlaceSim.h"

namespace tessary::app::testing {

class PlaceSimSuite : public ::testing::Test {
 protected:
  static void startSimulator(const char* key) {
    sim_ = new tessary::testing::MapSim();
    sim_->becomeServiceBase();
    Pacer::setAllPaced(false);
    Exchange::setFirstRetryWaitMs(20);
    tessary::testing::configurePlaceKey(*sim_, key, "rate=0");
  }
  static void stopSimulator() {
    Pacer::setAllPaced(true);
    Exchange::setFirstRetryWaitMs(500);
    delete sim_;
    sim_ = nullptr;
  }

  static inline tessary::testing::MapSim* sim_ = nullptr;
};

}  // namespace tessary::app::testing
