#!/usr/bin/env bash
# Writes the fuzz targets' seed corpora (corpus/TARGET/seed-*) from the map-service simulator's
# replies and a few small files of the kinds users import. Other entries in corpus/ (inputs
# that once found a fault) are kept. Usage: tests/fuzz/make_seeds.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
corpus=$here/corpus

sim_out=$(mktemp)
"$build/tools/mapsim/tessary-mapsim" >"$sim_out" &
sim=$!
trap 'kill $sim 2>/dev/null; rm -f "$sim_out"' EXIT
until grep -q '^listening on' "$sim_out"; do sleep 0.05; done
base=http://127.0.0.1:$(sed -n 's/^listening on //p' "$sim_out")

# reply HOST PATH_AND_QUERY: the body the simulator answers as that host.
reply() { curl -sS -H "Host: $1" "$base$2"; }
config() { curl -sS -o /dev/null "$base$1"; }
# seed TARGET NAME: standard input becomes the seed.
seed() {
  mkdir -p "$corpus/$1"
  cat >"$corpus/$1/seed-$2"
}
rm -f "$corpus"/*/seed-*

baidu_map=map.baidu.com baidu_api=api.map.baidu.com amap=www.amap.com tencent=apis.map.qq.com

# Place searches: a page, the end of the list, refusals.
reply $baidu_map "/?newmap=1&qt=cur&callback=setCurrentCity&ie=utf-8&wd=%E5%90%88%E8%82%A5&oue=1&res=jc&t=1" | seed BaiduPlacesFuzz lookup
reply $baidu_map "/?newmap=1&qt=cur&callback=setCurrentCity&ie=utf-8&wd=%E6%97%A0%E5%9F%8E&oue=1&res=jc&t=1" | seed BaiduPlacesFuzz lookup-unknown
reply $baidu_api "/?qt=s&c=127&wd=%E5%92%96%E5%95%A1%233&rn=10&pn=0&ie=utf-8&oue=1&res=api&callback=BMap._rd._cbk11996" | seed BaiduPlacesFuzz page
reply $baidu_api "/?qt=s&c=127&wd=%E5%92%96%E5%95%A1%233&rn=10&pn=1&ie=utf-8&oue=1&res=api&callback=BMap._rd._cbk11996" | seed BaiduPlacesFuzz page-empty
config "/mapsim/places/config?tag=limited&fault=ratelimit"
reply $baidu_api "/?qt=s&c=127&wd=limited&rn=10&pn=0&ie=utf-8&oue=1&res=api&callback=BMap._rd._cbk11996" | seed BaiduPlacesFuzz over-limit

reply $amap "/service/poiInfo?query_type=TQUERY&pagesize=20&pagenum=1&city=340100&keywords=%E5%92%96%E5%95%A1%233" | seed AmapPlacesFuzz page
reply $amap "/service/poiInfo?query_type=TQUERY&pagesize=20&pagenum=2&city=340100&keywords=%E5%92%96%E5%95%A1%233" | seed AmapPlacesFuzz no-results
reply $amap "/service/poiInfo?query_type=TQUERY&pagesize=20&pagenum=1&city=340100&keywords=limited" | seed AmapPlacesFuzz over-limit

tencent_page="/ws/place/v1/search?boundary=region(%E5%90%88%E8%82%A5,0)&page_size=20&orderby=_distance&page_index=1"
# The keyed place APIs: a page (Amap's empty fields as []), refusals of the key and its quota.
amap_api=restapi.amap.com
reply $amap_api "/v3/place/text?keywords=%E5%92%96%E5%95%A1%233&city=340100&citylimit=true&offset=25&page=1&extensions=all&key=K1" | seed PlaceApisFuzz amap-page
reply $amap_api "/v3/place/text?keywords=%E5%92%96%E5%95%A1%233&city=340100&offset=25&page=1&key=bad" | seed PlaceApisFuzz amap-key-refused
reply $baidu_api "/place/v2/search?query=%E5%92%96%E5%95%A1%233&region=%E5%90%88%E8%82%A5&city_limit=true&output=json&scope=2&page_size=20&page_num=0&ak=K1" | seed PlaceApisFuzz baidu-page
reply $baidu_api "/place/v2/search?query=%E5%92%96%E5%95%A1%233&bounds=31,117,32,118&output=json&page_num=0&ak=K1" | seed PlaceApisFuzz baidu-no-rectangles
reply $tencent "$tencent_page&keyword=%E5%92%96%E5%95%A1%237&key=K1" | seed TencentPlacesFuzz page
reply $tencent "$tencent_page&keyword=%E5%92%96%E5%95%A1%237&key=bad" | seed TencentPlacesFuzz key-refused
reply $tencent "$tencent_page&keyword=limited&key=K1" | seed TencentPlacesFuzz over-limit
# A count near the largest long: reading it once overflowed the page arithmetic.
reply $tencent "$tencent_page&keyword=%E5%92%96%E5%95%A1%232&key=K1" |
  sed 's/"count": [0-9]*/"count": 9223372036854775807/' | seed TencentPlacesFuzz count-huge

# The district service: a city's id by its name, its outline by the id, no match, a refusal.
reply $tencent "/ws/district/v1/search?keyword=%E7%A8%A0%E5%9F%8E&key=K1" | seed TencentDistrictFuzz city
reply $tencent "/ws/district/v1/search?keyword=990100&get_polygon=2&max_offset=100&key=K1" | seed TencentDistrictFuzz outline
reply $tencent "/ws/district/v1/search?keyword=%E6%97%A0%E5%9F%8E&key=K1" | seed TencentDistrictFuzz no-match
reply $tencent "/ws/district/v1/search?keyword=990100&get_polygon=2&max_offset=100&key=bad" | seed TencentDistrictFuzz key-refused

# Coordinate services: line 1 holds the coordinates the request carried.
tencent_convert() {  # COORDS TYPE KEY
  printf '%s\n' "$1"
  reply $tencent "/ws/coord/v1/translate?locations=$1&type=$2&key=$3"
}
tencent_convert "39.915,116.404;31.23,121.47;22.54,114.06" 3 K1 | seed TencentConversionFuzz converted
tencent_convert "116.404,39.915" 3 K1 | seed TencentConversionFuzz out-of-range
tencent_convert "39.915,116.404" 3 bad | seed TencentConversionFuzz key-refused
config "/mapsim/coords/config?key=layout&fault=layout"
tencent_convert "39.915,116.404;31.23,121.47" 5 layout | seed TencentConversionFuzz other-layout

baidu_convert() {  # COORDS KEY
  printf '%s\n' "$1"
  reply $baidu_api "/geoconv/v1/?coords=$1&from=1&to=5&ak=$2&callback=BMap._rd._cbk14213"
}
baidu_convert "116.404,39.915;121.47,31.23" K1 | seed BaiduConversionFuzz converted
baidu_convert "116.404,99.9" K1 | seed BaiduConversionFuzz out-of-range
baidu_convert "116.404,39.915" bad | seed BaiduConversionFuzz key-refused
baidu_convert "116.404,39.915" layout | seed BaiduConversionFuzz other-layout
config "/mapsim/coords/config?key=limited&fault=ratelimit"
baidu_convert "116.404,39.915" limited | seed BaiduConversionFuzz over-limit

geocode() {  # COORD KEY
  printf '%s\n' "$1"
  reply $tencent "/ws/geocoder/v1/?location=$1&key=$2&get_poi=1"
}
geocode "39.915,116.404" K1 | seed ReverseGeocodingFuzz resolved
geocode "99.9,116.404" K1 | seed ReverseGeocodingFuzz out-of-range
config "/mapsim/coords/config?key=quota&quota=0"
geocode "39.915,116.404" quota | seed ReverseGeocodingFuzz quota-used-up

# The status every Tencent reply opens with.
cat "$corpus/TencentPlacesFuzz/seed-page" | seed TencentStatusFuzz place-page
cat "$corpus/TencentPlacesFuzz/seed-over-limit" | seed TencentStatusFuzz over-limit
sed 1d "$corpus/TencentConversionFuzz/seed-key-refused" | seed TencentStatusFuzz key-refused
sed 1d "$corpus/ReverseGeocodingFuzz/seed-quota-used-up" | seed TencentStatusFuzz quota-used-up

# The text services, on the same replies.
cat "$corpus/BaiduPlacesFuzz/seed-page" | seed DecodeEscapesFuzz baidu-page
printf '\\u5408\\u80a5 \\ud83d\\ude00 \\ud800 \\udc00x \\u12 \\"\\\\\\/\\b\\f\\n\\r\\t\\q\\' | seed DecodeEscapesFuzz escapes
{ printf 'g\n"cname":".*?","code":(\\d+),\n$1\n'; cat "$corpus/BaiduPlacesFuzz/seed-lookup"; } | seed PatternMatcherFuzz city-code
{ printf 'g\n"lng": (.*?),\\n            "lat": (.*?)\\n        }\n[$2,$1]\n'; sed 1d "$corpus/TencentConversionFuzz/seed-converted"; } |
  seed PatternMatcherFuzz points
{ printf 'im\n^\\s*"STATUS": (\\d+)$\n$$&$0$12\n'; cat "$corpus/TencentPlacesFuzz/seed-over-limit"; } | seed PatternMatcherFuzz status
{ printf -- '-\n(a*)*b|\n\n'; printf 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xe5\x90\x88'; } | seed PatternMatcherFuzz backtracking

printf '合肥市,咖啡;北京\r\n' | iconv -f UTF-8 -t GBK | seed CharsetFuzz gbk
printf '\xef\xbb\xbf116.404,39.915\r\n合肥\r\n' | seed CharsetFuzz utf8-bom
{ printf '<html><head><meta http-equiv="Content-Type" content="text/html; charset=gb2312"></head>'; printf '公告' | iconv -f UTF-8 -t GBK; } |
  seed CharsetFuzz page-gb2312
cat "$corpus/AmapPlacesFuzz/seed-page" | seed CharsetFuzz amap-page

printf '合肥市 咖啡#20~店 a+b&c=d/e?f%%\x01 KEY-ONE;KEY-TWO' | seed UrlEncodeFuzz texts

# Merging: line 1 the distance, then rows "service TAB title TAB coordinate TAB phone TAB address TAB id".
printf '100\namap\t星巴克(徐汇店)\t121.436525,31.188523\t021-64281234;13912345678\t漕溪北路41号\tB0FFG\nbaidu\tSTARBUCKS（ｘｕｈｕｉ店）\t13518356.12,3636254.48\t(021)64281234\t上海市徐汇区漕溪北路41号\t\ntencent\t星巴克 徐汇店\t121.4366,31.1886\t\t徐汇区漕溪北路41号(近地铁站)\t1234567890123456789\ntencent\t星巴克 徐汇店\t121.4366,31.1886\t\t\t1234567890123456789\nbaidu\t星巴克\t121.447,31.195\t\t\t\n\t\xff\xfe(\t,\t\n' | seed PlaceMergeFuzz rows

# keys.ini: line 1 holds a key text to write.
printf 'NEW-KEY；第二把\n[tencent]\nkey=TENCENT-KEY\nrate=50\n\n[baidu]\r\nkey = " BAIDU KEY "\r\n' | seed KeysFileFuzz plain
{ printf ' "quoted" \n; settings\n[Other]\nkey=x\n[TENCENT]\nKEY='; printf '密钥' | iconv -f UTF-8 -t GBK; printf '\n[tencent]\nkey=second\n[baidu]'; } |
  seed KeysFileFuzz gbk-sections

# Imported coordinate files, whole.
printf '\xef\xbb\xbf116.404,39.915\r\n 116.41 , 39.92 \r\n\r\nnot,a number\r\n' | seed CoordinateImportFuzz utf8-bom
printf '　39.915，116.404\n-0.5,.5\n1,2,3\n' | iconv -f UTF-8 -t GBK | seed CoordinateImportFuzz gbk

# Offline transform: line 1 names the systems, the order and the output; the rest is the input.
printf 'wgs84 gcj02 csv\nlng,lat,name\n116.404,39.915,"天安门, 北京"\n121.47,31.23\nx,y\n\n999,1\n' | seed TransformFuzz csv
printf 'bd09mc bd09 lat-first geojson\n\xef\xbb\xbf4825923.77,12958175.0,"a ""quoted"" field"\r\n' | seed TransformFuzz geojson
{ printf 'gcj02 wgs84 kml\n'; printf '116.404,39.915,合肥\n"unterminated,1\n' | iconv -f UTF-8 -t GBK; } | seed TransformFuzz kml-gbk
printf 'bd09 gcj02 xls\nlng,lat\n116.404,39.915\n+1e2,-0\n' | seed TransformFuzz xls
