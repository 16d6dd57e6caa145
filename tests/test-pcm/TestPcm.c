/* A playback PCM for the tests, loaded by libasound as an external (ioplug) plugin:
 *
 *   pcm_type.vizorotest { lib "/path/to/libasound_module_pcm_vizorotest.so" }
 *   pcm.NAME { type vizorotest  file "/path/out.raw"  control "/path/mode" }
 *
 * It takes S16_LE interleaved audio, appends what it accepts to `file` (when given) and
 * behaves as the one-word text in the `control` file says when it is asked for audio (no file,
 * or an unknown word: "pace"):
 *   pace    accept the audio at the pace of a real device (sleeping for its duration)
 *   stall   never return, like a device that stopped taking audio
 *   drain=MS
 *           accept the audio at its pace, but take MS milliseconds to drain it, like a device
 *           that is slow to finish (and then works again)
 *   ENODEV, EBADFD, EIO
 *           fail with that error, like an unplugged device; the handle stays broken (every
 *           later write or prepare fails the same way), only a new open works again
 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

typedef struct
{
    snd_pcm_ioplug_t io;
    char* file;
    char* control;
    snd_pcm_uframes_t consumed; /* frames accepted since prepare */
    int broken;                 /* the error every call gives once the device "went away" */
} test_pcm_t;

static int mode_error(const char* mode)
{
    static const struct
    {
        const char* name;
        int error;
    } errors[] = {{"ENODEV", -ENODEV}, {"EBADFD", -EBADFD}, {"EIO", -EIO}};
    for (size_t i = 0; i < sizeof errors / sizeof errors[0]; ++i)
        if (strcmp(mode, errors[i].name) == 0)
            return errors[i].error;
    return 0;
}

static void read_mode(const test_pcm_t* pcm, char* mode, size_t size)
{
    snprintf(mode, size, "pace");
    FILE* control = pcm->control ? fopen(pcm->control, "r") : NULL;
    if (!control)
        return;
    char word[32];
    if (fscanf(control, "%31s", word) == 1)
        snprintf(mode, size, "%s", word);
    fclose(control);
}

static void sleep_frames(snd_pcm_uframes_t frames, unsigned rate)
{
    const unsigned long long ns = (unsigned long long)frames * 1000000000ull / (rate ? rate : 22000);
    struct timespec delay = {(time_t)(ns / 1000000000ull), (long)(ns % 1000000000ull)};
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

static snd_pcm_sframes_t test_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                       snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    test_pcm_t* pcm = io->private_data;
    if (pcm->broken)
        return pcm->broken;
    char mode[32];
    read_mode(pcm, mode, sizeof mode);
    if (strcmp(mode, "stall") == 0) {
        for (;;)
            pause();
    }
    const int error = mode_error(mode);
    if (error) {
        pcm->broken = error;
        return error;
    }
    const size_t frameBytes = io->channels * 2;
    const char* data = (const char*)areas->addr + (areas->first + areas->step * offset) / 8;
    if (pcm->file) {
        FILE* out = fopen(pcm->file, "ab");
        if (out) {
            fwrite(data, frameBytes, size, out);
            fclose(out);
        }
    }
    sleep_frames(size, io->rate);
    pcm->consumed += size;
    return (snd_pcm_sframes_t)size;
}

/* Everything accepted has been played. The position counts up from the last prepare
 * (BOUNDARY_WA: unambiguous even after a whole buffer; a test stream never nears the boundary). */
static snd_pcm_sframes_t test_pointer(snd_pcm_ioplug_t* io)
{
    test_pcm_t* pcm = io->private_data;
    if (pcm->broken)
        return pcm->broken;
    return (snd_pcm_sframes_t)pcm->consumed;
}

static int test_start(snd_pcm_ioplug_t* io)
{
    (void)io;
    return 0;
}

static int test_stop(snd_pcm_ioplug_t* io)
{
    (void)io;
    return 0;
}

static int test_drain(snd_pcm_ioplug_t* io)
{
    const test_pcm_t* pcm = io->private_data;
    char mode[32];
    read_mode(pcm, mode, sizeof mode);
    if (strncmp(mode, "drain=", 6) == 0) {
        const long ms = atol(mode + 6);
        struct timespec delay = {(time_t)(ms / 1000), (ms % 1000) * 1000000L};
        while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
        }
    }
    return pcm->broken;
}

static int test_prepare(snd_pcm_ioplug_t* io)
{
    test_pcm_t* pcm = io->private_data;
    pcm->consumed = 0;
    return pcm->broken;
}

static int test_close(snd_pcm_ioplug_t* io)
{
    test_pcm_t* pcm = io->private_data;
    if (io->poll_fd >= 0)
        close(io->poll_fd);
    free(pcm->file);
    free(pcm->control);
    free(pcm);
    return 0;
}

static const snd_pcm_ioplug_callback_t test_callbacks = {
    .start = test_start,
    .stop = test_stop,
    .pointer = test_pointer,
    .transfer = test_transfer,
    .close = test_close,
    .prepare = test_prepare,
    .drain = test_drain,
};

static int set_constraints(snd_pcm_ioplug_t* io)
{
    static const unsigned int accesses[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE};
    int err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, accesses);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 48000);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 128, 64 * 1024);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    return err;
}

static int string_field(snd_config_t* node, char** value)
{
    const char* text = NULL;
    const int err = snd_config_get_string(node, &text);
    if (err < 0)
        return err;
    free(*value);
    *value = strdup(text);
    return *value ? 0 : -ENOMEM;
}

SND_PCM_PLUGIN_DEFINE_FUNC(vizorotest)
{
    (void)root;
    if (stream != SND_PCM_STREAM_PLAYBACK)
        return -EINVAL;
    test_pcm_t* pcm = calloc(1, sizeof *pcm);
    if (!pcm)
        return -ENOMEM;
    int err = 0;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* node = snd_config_iterator_entry(i);
        const char* id = NULL;
        if (snd_config_get_id(node, &id) < 0)
            continue;
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0)
            continue;
        if (strcmp(id, "file") == 0)
            err = string_field(node, &pcm->file);
        else if (strcmp(id, "control") == 0)
            err = string_field(node, &pcm->control);
        else {
            SNDERR("Unknown field %s", id);
            err = -EINVAL;
        }
        if (err < 0)
            break;
    }
    if (err >= 0) {
        pcm->io.version = SND_PCM_IOPLUG_VERSION;
        pcm->io.name = "Vizoro test PCM";
        pcm->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
        /* Always writable: the pace comes from transfer(), never from waiting. */
        pcm->io.poll_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        pcm->io.poll_events = POLLOUT;
        pcm->io.mmap_rw = 0;
        pcm->io.callback = &test_callbacks;
        pcm->io.private_data = pcm;
        err = pcm->io.poll_fd < 0 ? -errno : snd_pcm_ioplug_create(&pcm->io, name, stream, mode);
    }
    if (err < 0) {
        if (pcm->io.poll_fd > 0)
            close(pcm->io.poll_fd);
        free(pcm->file);
        free(pcm->control);
        free(pcm);
        return err;
    }
    err = set_constraints(&pcm->io);
    if (err < 0) {
        snd_pcm_ioplug_delete(&pcm->io);
        return err;
    }
    *pcmp = pcm->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(vizorotest);
