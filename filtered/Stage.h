// The one shape of the filtered conversion's stages, after sox's effects chain: a stage takes a
// block of samples, hands on what it makes of it (Flow), and at the end gives what it still holds
// (Drain). A stage knows nothing of its neighbours: CStageChain links them, and each pass of the
// conversion is one chain assembled from the options. Blocks are of a bounded size, so memory
// never grows with the file.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quavel {

// Interleaved frames are read in blocks of about this many samples, whatever the channel count,
// and the resampler hands on blocks of up to this many.
inline constexpr std::size_t kBlockSamples = 1u << 16;

// Where a stage hands its blocks.
template <typename T>
class IBlockSink {
public:
    // false stops the chain (a write failed, a stage failed, the work was cancelled).
    virtual bool Put(const T* samples, std::size_t count) = 0;

protected:
    ~IBlockSink() = default;
};

// Blocks of In samples in, blocks of Out samples out: floats between most stages, 16-bit
// samples from the quantiser to the encoder, bytes from the encoder.
template <typename In, typename Out = In>
class IStage {
public:
    virtual ~IStage() = default;
    // Takes count samples and hands next what it makes of them, now or later; false when the
    // stage failed or next said stop.
    virtual bool Flow(const In* in, std::size_t count, IBlockSink<Out>& next) = 0;
    // After the last block: what the stage still holds, to next.
    virtual bool Drain(IBlockSink<Out>& /*next*/) { return true; }
};

// Stages linked in order, blocks of float samples in at the first. Each block goes through every
// stage; at the end the stages are drained in order, so that what one gives at its end flows
// through those after it before they give theirs.
//
//     CStageChain chain;
//     chain.Start().Then(resample).Then(shape).Then(quantise).Then(encode).End(sink);
//     ok = chain.Put(block, count) && ... && chain.Drain();
class CStageChain final : public IBlockSink<float> {
public:
    // The open end of a chain being built: blocks of T come out of it.
    template <typename T>
    class CEnd {
    public:
        // The next stage, taking the blocks of T.
        template <typename Out>
        CEnd<Out> Then(IStage<T, Out>& stage)
        {
            auto link = std::make_unique<CLink<T, Out>>(stage);
            CLink<T, Out>& added = *link;
            *m_ppNext = &added;
            m_chain.m_links.push_back(std::move(link));
            return CEnd<Out>(m_chain, &added.m_pNext);
        }
        // Where the last stage hands its blocks; the chain is complete.
        void End(IBlockSink<T>& sink) { *m_ppNext = &sink; }

    private:
        friend class CStageChain;
        CEnd(CStageChain& chain, IBlockSink<T>** ppNext) : m_chain(chain), m_ppNext(ppNext) {}
        CStageChain& m_chain;
        IBlockSink<T>** m_ppNext;
    };

    CStageChain() = default;
    CStageChain(const CStageChain&) = delete;
    CStageChain& operator=(const CStageChain&) = delete;

    // Building starts here, at the first stage.
    CEnd<float> Start() { return CEnd<float>(*this, &m_pFirst); }

    // A block through every stage; false when one stopped the chain.
    bool Put(const float* samples, std::size_t count) override { return m_pFirst->Put(samples, count); }
    // Every stage drained, first to last; false when one stopped the chain.
    bool Drain()
    {
        for (const auto& link : m_links)
            if (!link->Drain())
                return false;
        return true;
    }

private:
    class ILink {
    public:
        virtual ~ILink() = default;
        virtual bool Drain() = 0;
    };

    // A stage and where it hands its blocks: the next link, or the chain's end.
    template <typename In, typename Out>
    class CLink final : public ILink, public IBlockSink<In> {
    public:
        explicit CLink(IStage<In, Out>& stage) : m_stage(stage) {}
        bool Put(const In* samples, std::size_t count) override { return m_stage.Flow(samples, count, *m_pNext); }
        bool Drain() override { return m_stage.Drain(*m_pNext); }

        IStage<In, Out>& m_stage;
        IBlockSink<Out>* m_pNext = nullptr;
    };

    IBlockSink<float>* m_pFirst = nullptr;
    std::vector<std::unique_ptr<ILink>> m_links;
};

}  // namespace quavel
