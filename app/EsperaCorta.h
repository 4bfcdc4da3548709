#pragma once
// The requests made while the console logs out or ends only inform that step
// (is the server active, have the other sessions gone): a server that does
// not answer them within a few seconds is not waited for. While an instance
// lives, the given sessions wait at most that long for an answer; a request
// that times out leaves the link lost, so nothing after it waits again.

#include "engine/remote/RemoteSession.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

class tEsperaCorta {
public:
    static constexpr uint16_t kSegundos = 5;

    explicit tEsperaCorta(std::initializer_list<zel::RemoteSession*> sesiones, uint16_t segundos = kSegundos)
    {
        for (zel::RemoteSession* sesion : sesiones) {
            anteriores_.emplace_back(sesion, sesion->RemoteTimeout);
            sesion->RemoteTimeout = std::min(sesion->RemoteTimeout, segundos);
        }
    }
    ~tEsperaCorta()
    {
        for (auto& [sesion, segundos] : anteriores_)
            sesion->RemoteTimeout = segundos;
    }
    tEsperaCorta(const tEsperaCorta&) = delete;
    tEsperaCorta& operator=(const tEsperaCorta&) = delete;

private:
    std::vector<std::pair<zel::RemoteSession*, uint16_t>> anteriores_;
};
